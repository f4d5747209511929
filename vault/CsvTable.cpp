#include "CsvTable.h"

#include <csv.h>

#include <memory>

namespace {
// libcsv's state inside a field that has begun: with quoted set, the text ends in a quote that
// was never closed.
const int fieldBegun = 2;

// Progress is told after each block of this many bytes.
const qint64 progressBlock = 1024 * 1024;

// What the callbacks of libcsv build up.
struct Builder
{
    QList<CsvTable::Record> &records;
    CsvTable::Record current;
    bool inRecord = false;
    int line = 1; // the line being read

    void field(const void *bytes, size_t size)
    {
        current.fields.append(QString::fromUtf8(static_cast<const char *>(bytes), int(size)));
        inRecord = true;
    }

    void endRecord()
    {
        records.append(current);
        current.fields.clear();
        inRecord = false;
    }
};

void onField(void *bytes, size_t size, void *data)
{
    static_cast<Builder *>(data)->field(bytes, size);
}

void onRecordEnd(int, void *data)
{
    static_cast<Builder *>(data)->endRecord();
}

struct ParserFree
{
    void operator()(csv_parser *parser) const
    {
        csv_free(parser);
        delete parser;
    }
};

// The end of the line starting at from, past its line break: CR LF, LF, or a CR alone, which
// libcsv also takes for the end of a record, as old spreadsheets on the Mac wrote it.
int lineEnd(const QByteArray &text, int from)
{
    for (int i = from; i < text.size(); ++i) {
        if (text[i] == '\n')
            return i + 1;
        if (text[i] == '\r')
            return i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1;
    }
    return text.size();
}

bool isBlank(const QByteArray &text, int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            return false;
    }
    return true;
}
} // namespace

// The text goes to the parser one line at a time, so that each record's first line is known:
// a record starts on the first line that is not blank and is fed while none is open.
bool CsvTable::read(const QByteArray &utf8, const Progress &progress)
{
    std::unique_ptr<csv_parser, ParserFree> parser(new csv_parser);
    if (csv_init(parser.get(), CSV_APPEND_NULL) != 0)
        return false;
    // Spaces around a field are part of it: a password may begin or end with one.
    csv_set_space_func(parser.get(), [](unsigned char) { return 0; });
    Builder builder{records, {}, false, 1};
    bool open = false; // a record has begun and not ended
    qint64 reported = 0;
    for (int from = 0; from < utf8.size(); ++builder.line) {
        const int to = lineEnd(utf8, from);
        if (!open && isBlank(utf8, from, to)) {
            from = to;
            continue;
        }
        if (!open)
            builder.current.line = builder.line;
        open = true;
        const size_t length = size_t(to - from);
        if (csv_parse(parser.get(), utf8.constData() + from, length, onField, onRecordEnd,
                      &builder) != length)
            return false;
        open = builder.inRecord || parser->pstate != 0;
        from = to;
        if (progress && from - reported >= progressBlock) {
            reported = from;
            if (!progress(from, utf8.size()))
                return false;
        }
    }
    if (parser->pstate == fieldBegun && parser->quoted) {
        unclosedQuoteLine = builder.current.line;
        return true;
    }
    return csv_fini(parser.get(), onField, onRecordEnd, &builder) == 0;
}

QByteArray CsvTable::quoted(const QString &field)
{
    const QByteArray bytes = field.toUtf8();
    QByteArray out(int(bytes.size() * 2 + 2), Qt::Uninitialized);
    out.truncate(
        int(csv_write(out.data(), size_t(out.size()), bytes.constData(), size_t(bytes.size()))));
    return out;
}
