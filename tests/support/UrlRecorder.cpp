#include "UrlRecorder.h"

#include <QDesktopServices>

UrlRecorder::UrlRecorder(const QString &scheme) : m_scheme(scheme)
{
    // Qt calls the slot by this name, so renaming it breaks the recording without a compile error.
    QDesktopServices::setUrlHandler(m_scheme, this, "open");
}

UrlRecorder::~UrlRecorder()
{
    // Qt must not keep a handler whose object is gone.
    QDesktopServices::unsetUrlHandler(m_scheme);
}

void UrlRecorder::open(const QUrl &url)
{
    opened.append(url);
}
