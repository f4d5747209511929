// Time texts come from archive files and from the phone.
#include "FuzzSupport.h"
#include "TimeText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QDateTime time = TimeText::timeOf(text);
    // This holds for empty and malformed input too: fromUtf8 replaces bad bytes instead of
    // failing.
    FuzzSupport::require(time.isValid(), "every text reads as a valid time");
    // Times are compared, not texts, since the input may spell a time differently from of().
    const QDateTime again = TimeText::timeOf(TimeText::of(time));
    FuzzSupport::require(again == time, "a time written as text reads back unchanged");
    return 0;
}
