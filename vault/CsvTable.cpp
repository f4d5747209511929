#include "CsvTable.h"

#include "MemoryWipe.h"

#include <QTextCodec>
#include <csv.h>
#include <malloc.h>
#include <sodium.h>

#include <cstring>
#include <memory>

const int CsvTable::maxFieldBytes = 64 * 1024;
const int CsvTable::maxFields = 64;

namespace {
// libcsv's state inside a field that has begun: with quoted set, the text ends in a quote that
// was never closed.
const int fieldBegun = 2;

// The text goes to libcsv in pieces of at most this many bytes, and progress is told after the
// first piece and then after each such stretch: a file of one long line is bounded and can be
// stopped as well.
const int pieceBytes = 64 * 1024;

// libcsv's field buffer holds each field's bytes, passwords among them: it is zeroed whenever
// it moves or goes.
void *wipingRealloc(void *old, size_t size)
{
    void *moved = std::malloc(size);
    if (!moved || !old)
        return moved;
    const size_t oldSize = malloc_usable_size(old);
    std::memcpy(moved, old, std::min(oldSize, size));
    sodium_memzero(old, oldSize);
    std::free(old);
    return moved;
}

void wipingFree(void *buffer)
{
    if (buffer)
        sodium_memzero(buffer, malloc_usable_size(buffer));
    std::free(buffer);
}

// The field's text, and the first fault of its record: a NUL byte, or bytes that are not
// UTF-8 (a sequence cut short at the end of the field counts too).
QString textOf(const char *bytes, int size, CsvTable::TextFault &fault)
{
    static QTextCodec *const utf8 = QTextCodec::codecForName("UTF-8");
    // A byte order mark inside the file is kept as the character it is.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = utf8->toUnicode(bytes, size, &state);
    if (fault == CsvTable::NoFault && std::memchr(bytes, 0, size_t(size)))
        fault = CsvTable::NulByte;
    if (fault == CsvTable::NoFault && (state.invalidChars > 0 || state.remainingChars > 0))
        fault = CsvTable::NotUtf8;
    return text;
}

// What the callbacks of libcsv build up, one record at a time.
struct Builder
{
    const CsvTable::RecordSink &sink;
    CsvTable::Record current;
    bool inRecord = false;
    bool sinkStopped = false;
    CsvTable::Stop bound = CsvTable::NotStopped;
    int line = 1; // the line being read

    void field(const void *bytes, size_t size)
    {
        inRecord = true;
        if (bound != CsvTable::NotStopped || sinkStopped)
            return;
        if (size > size_t(CsvTable::maxFieldBytes))
            bound = CsvTable::FieldTooLong;
        else if (current.fields.size() >= CsvTable::maxFields)
            bound = CsvTable::TooManyFields;
        else
            current.fields.append(
                textOf(static_cast<const char *>(bytes), int(size), current.fault));
    }

    // The fields the sink did not keep are zeroed; those it kept are its to wipe.
    void endRecord()
    {
        inRecord = false;
        if (bound == CsvTable::NotStopped && !sinkStopped)
            sinkStopped = !sink(current);
        for (QString &field : current.fields) {
            if (field.isDetached())
                MemoryWipe::wipe(field);
        }
        current.fields.clear();
        current.fault = CsvTable::NoFault;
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
// a record starts on the first line that is not blank and is fed while none is open. A field
// still open after a piece is bounded as well, so that a field of megabytes is refused before
// libcsv holds it all.
bool CsvTable::read(const QByteArray &utf8, const RecordSink &sink, const Progress &progress)
{
    std::unique_ptr<csv_parser, ParserFree> parser(new csv_parser);
    if (csv_init(parser.get(), CSV_APPEND_NULL) != 0) {
        stop = ParserFailed;
        return false;
    }
    // Spaces around a field are part of it: a password may begin or end with one.
    csv_set_space_func(parser.get(), [](unsigned char) { return 0; });
    csv_set_realloc_func(parser.get(), wipingRealloc);
    csv_set_free_func(parser.get(), wipingFree);
    Builder builder{sink, {}, false, false, NotStopped, 1};
    const auto stopped = [&]() {
        if (parser->entry_pos > size_t(maxFieldBytes))
            builder.bound = FieldTooLong;
        stop = builder.bound != NotStopped ? builder.bound : builder.sinkStopped ? Stopped : stop;
        if (builder.bound != NotStopped)
            stopLine = builder.current.line;
        return stop != NotStopped;
    };
    bool open = false;             // a record has begun and not ended
    qint64 reported = -pieceBytes; // the first piece is reported, however short the text
    for (int from = 0; from < utf8.size(); ++builder.line) {
        const int to = lineEnd(utf8, from);
        if (!open && isBlank(utf8, from, to)) {
            from = to;
            continue;
        }
        if (!open)
            builder.current.line = builder.line;
        for (int piece = from; piece < to; piece += pieceBytes) {
            const size_t length = size_t(qMin(to - piece, pieceBytes));
            if (csv_parse(parser.get(), utf8.constData() + piece, length, onField, onRecordEnd,
                          &builder) != length)
                stop = ParserFailed;
            if (stopped())
                return false;
            const qint64 done = piece + qint64(length);
            if (progress && done - reported >= pieceBytes) {
                reported = done;
                if (!progress(done, utf8.size())) {
                    stop = Stopped;
                    return false;
                }
            }
        }
        open = builder.inRecord || parser->pstate != 0;
        from = to;
    }
    if (parser->pstate == fieldBegun && parser->quoted) {
        unclosedQuoteLine = builder.current.line;
        return true;
    }
    if (csv_fini(parser.get(), onField, onRecordEnd, &builder) != 0)
        stop = ParserFailed;
    return !stopped();
}

QByteArray CsvTable::quoted(const QString &field)
{
    const QByteArray bytes = field.toUtf8();
    QByteArray out(int(bytes.size() * 2 + 2), Qt::Uninitialized);
    out.truncate(
        int(csv_write(out.data(), size_t(out.size()), bytes.constData(), size_t(bytes.size()))));
    return out;
}
