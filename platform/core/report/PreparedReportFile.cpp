/*
 * Saves a built report as lines of tab-separated fields, each line opening with a tag, and loads
 * it back. Saving passes values through Writer, which escapes them; loading takes lines from
 * LineSource and hands each to a Reader, which checks tag and field count and then gives out the
 * fields in order. Both sides follow the same fixed sequence of lines and fields, so a change to
 * one needs the same change in the other. Malformed content ends loading with an exception, never
 * with a partly filled report.
 */
#include "platform/core/report/PreparedReportFile.h"

#include "platform/core/base/Exception.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <istream>
#include <ostream>
#include <vector>

namespace vek {
namespace {

// Written straight to the stream, since Writer::line would escape its tab. The loader compares the
// whole first line with it.
constexpr const char* kHeader = "VEK-PREPARED-REPORT\t1";
constexpr const char* kNotAReport = "The file is not a saved report";

// What a page can be: its sides in millimetres (up to A0's long side and then some), and the
// reach of what is placed on it. Values outside them (or "nan" and "inf", which the number
// syntax reads) are refused, since the preview renders pages at their size.
constexpr double kLargestPaper = 1500;
constexpr double kFarthestItem = 100000;
constexpr double kLargestFont = 1000;
constexpr double kWidestPen = 100;

// Fields are separated by tabs; a backslash escapes the tab, line breaks and itself so that
// any text of the report survives.
std::string escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        // The backslash must be escaped as well: otherwise a text holding a backslash followed by
        // the letter t would come back as a tab.
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reverses escaped while splitting: a real tab ends a field, an escaped one belongs to the text.
// The list starts with one field, so an empty line gives one empty field, and a tab at the end of
// a line gives an empty last field.
std::vector<std::string> splitFields(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\') {
            // Steps onto the character after the backslash. A backslash that ends the line escapes
            // nothing, so the line is refused.
            if (++i >= line.size())
                throw Exception(kNotAReport);
            switch (line[i]) {
            case '\\':
                fields.back() += '\\';
                break;
            case 't':
                fields.back() += '\t';
                break;
            case 'n':
                fields.back() += '\n';
                break;
            case 'r':
                fields.back() += '\r';
                break;
            default:
                throw Exception(kNotAReport);
            }
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Without a format or precision, to_chars writes the shortest text that reads back as exactly the
// same double, whatever the locale: 0.1 becomes "0.1". It adds no terminating zero, so the string
// is built up to result.ptr.
std::string number(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Callers convert int and unsigned to long long first, because a plain int would fit this overload
// and the double one equally well and the call would not compile.
std::string number(long long value)
{
    return std::to_string(value);
}

class Writer
{
public:
    explicit Writer(std::ostream& out) : m_out(out) {}

    // The fold runs from left to right, so the first field gets no tab and each later one gets a
    // tab before it. line("pages", 2) writes "pages", a tab and "2"; line("end") writes the tag
    // alone.
    template <typename... Fields> void line(const Fields&... fields)
    {
        bool firstField = true;
        ((m_out << (firstField ? "" : "\t") << field(fields), firstField = false), ...);
        m_out << '\n';
    }

private:
    static std::string field(const std::string& text) { return escaped(text); }
    // Needed for the tags: without this overload a string literal would convert to bool rather
    // than to std::string and be written as "1".
    static std::string field(const char* text) { return escaped(text); }
    static std::string field(double value) { return number(value); }
    static std::string field(int value) { return number(static_cast<long long>(value)); }
    static std::string field(unsigned value) { return number(static_cast<long long>(value)); }
    static std::string field(bool value) { return value ? "1" : "0"; }

    std::ostream& m_out;
};

/// One line read back, field by field in the order written.
class Reader
{
public:
    Reader(std::vector<std::string> fields, const char* tag, std::size_t count)
        : m_fields(std::move(fields))
    {
        // The count leaves out the tag, so a "pages" line with count 1 must split into exactly two
        // fields. The count must equal the number of values that the matching Writer::line call
        // passes after the tag.
        if (m_fields.size() != count + 1 || m_fields[0] != tag)
            throw Exception(kNotAReport);
    }

    // Moves on before reading, which skips the tag at index 0. Each call uses up one field, so
    // calls must follow the order of writing. The reference points into this Reader and must be
    // copied before the Reader goes away.
    const std::string& text() { return m_fields.at(++m_index); }

    double real() { return parsed<double>(); }

    /// The next field as a number from low to high; a value outside (or not finite) is refused
    /// naming what it is.
    double real(const char* what, double low, double high)
    {
        const double value = real();
        // The condition is written as a negation so that NaN, for which both comparisons are
        // false, is refused as well.
        if (!(value >= low && value <= high))
            throw Exception(std::string(kNotAReport) + ": " + what + " out of range");
        return value;
    }
    long long integer() { return parsed<long long>(); }

    // The range is checked on the long long, before narrowing. The limits passed must themselves
    // fit an int for the cast to keep the value.
    int bounded(long long low, long long high)
    {
        const long long value = integer();
        if (value < low || value > high)
            throw Exception(kNotAReport);
        return static_cast<int>(value);
    }

    bool flag() { return bounded(0, 1) != 0; }
    ReportColor color() { return static_cast<ReportColor>(bounded(0, 0xFFFFFF)); }

private:
    // The next field as a number written whole, nothing before or after it.
    template <typename T> T parsed()
    {
        const std::string& field = text();
        T value = 0;
        const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
        // Both checks are needed: ec reports an empty field, a field that starts with no number or
        // a value too large for T, while ptr shows where reading stopped. For "12a" it stops at
        // the "a", short of the end, and the field is refused.
        if (result.ec != std::errc() || result.ptr != field.data() + field.size())
            throw Exception(kNotAReport);
        return value;
    }

    std::vector<std::string> m_fields;
    std::size_t m_index = 0;
};

void writeFont(Writer& writer, const char* tag, const ReportFont& font)
{
    writer.line(tag, font.family, font.pointSize, font.bold, font.italic, font.underline,
                static_cast<unsigned>(font.color));
}

// The Reader is taken by value, so a caller can pass one made on the spot with the tag it expects:
// "font" for the page's font, "F" for an item's.
ReportFont readFont(Reader reader)
{
    ReportFont font;
    font.family = reader.text();
    font.pointSize = reader.real("font size", 0.1, kLargestFont);
    font.bold = reader.flag();
    font.italic = reader.flag();
    font.underline = reader.flag();
    font.color = reader.color();
    return font;
}

class LineSource
{
public:
    explicit LineSource(std::istream& in) : m_in(in) {}

    std::vector<std::string> next()
    {
        std::string line;
        // Running out of lines is an error, since the loader asks only for lines that the format
        // requires. A file cut off between two lines is caught here.
        if (!std::getline(m_in, line))
            throw Exception(kNotAReport);
        return splitFields(line);
    }

private:
    std::istream& m_in;
};

} // namespace

// Stream errors are not reported here; they stay in the stream's state, which
// savePreparedReportFile tests after closing.
void savePreparedReport(const PreparedReport& report, std::ostream& out)
{
    Writer writer(out);
    out << kHeader << '\n';
    const ReportPageSettings& page = report.page;
    writer.line("title", report.title);
    writer.line("page", page.paperName, page.paperWidth, page.paperLength,
                static_cast<int>(page.orientation), page.topMargin, page.bottomMargin,
                page.leftMargin, page.rightMargin, page.title);
    writeFont(writer, "font", page.font);
    const ReportPrinterSettings& printer = page.printer;
    writer.line("printer", printer.copies, printer.duplex, printer.firstPage, printer.lastPage,
                printer.outputBin, printer.printQuality, printer.collate, printer.colorOption);
    writer.line("pages", static_cast<int>(report.pages.size()));
    for (const PreparedPage& prepared : report.pages) {
        // The counts precede what they count, so the loader knows how many lines to take. A page
        // with 2 bands and 3 items fills 9 lines: this one, 2 for the bands and 2 for each item.
        writer.line("P", prepared.number, prepared.width, prepared.height,
                    static_cast<int>(prepared.bands.size()),
                    static_cast<int>(prepared.items.size()));
        for (const PlacedBand& band : prepared.bands)
            writer.line("B", band.name, static_cast<int>(band.kind), band.top, band.height);
        for (const PreparedItem& item : prepared.items) {
            writer.line("I", static_cast<int>(item.kind), item.name, item.x, item.y, item.width,
                        item.height, item.anchor, static_cast<int>(item.alignment), item.text,
                        item.opaque, static_cast<unsigned>(item.backgroundColor),
                        static_cast<unsigned>(item.penColor), item.penWidth, item.filled,
                        static_cast<unsigned>(item.brushColor));
            writeFont(writer, "F", item.font);
        }
    }
    writer.line("end");
}

PreparedReport loadPreparedReport(std::istream& in)
{
    std::string header;
    if (!std::getline(in, header) || header != kHeader)
        throw Exception(kNotAReport);
    LineSource lines(in);
    PreparedReport report;
    report.title = Reader(lines.next(), "title", 1).text();

    Reader page(lines.next(), "page", 9);
    ReportPageSettings& settings = report.page;
    settings.paperName = page.text();
    settings.paperWidth = page.real("paper width", 1, kLargestPaper);
    settings.paperLength = page.real("paper length", 1, kLargestPaper);
    // The number is checked before the cast, so a file cannot produce a value outside the range.
    // The same holds for the other enumerations read below.
    settings.orientation = static_cast<ReportOrientation>(page.bounded(0, 1));
    settings.topMargin = page.real("top margin", 0, kLargestPaper);
    settings.bottomMargin = page.real("bottom margin", 0, kLargestPaper);
    settings.leftMargin = page.real("left margin", 0, kLargestPaper);
    settings.rightMargin = page.real("right margin", 0, kLargestPaper);
    settings.title = page.text();
    settings.font = readFont(Reader(lines.next(), "font", 6));

    Reader printer(lines.next(), "printer", 8);
    settings.printer.copies = printer.bounded(0, 9999);
    settings.printer.duplex = printer.flag();
    settings.printer.firstPage = printer.bounded(0, 1 << 30);
    settings.printer.lastPage = printer.bounded(0, 1 << 30);
    settings.printer.outputBin = printer.bounded(-(1 << 30), 1 << 30);
    settings.printer.printQuality = printer.bounded(-(1 << 30), 1 << 30);
    settings.printer.collate = printer.bounded(-(1 << 30), 1 << 30);
    settings.printer.colorOption = printer.bounded(-(1 << 30), 1 << 30);

    const int pageCount = Reader(lines.next(), "pages", 1).bounded(0, 1 << 24);
    // The page count comes from the file, so the reservation is capped at 4096. A file that claims
    // millions of pages but holds few fails on its missing lines without a huge allocation first;
    // a longer report just lets the vector grow.
    report.pages.reserve(static_cast<std::size_t>(std::min(pageCount, 4096)));
    for (int p = 0; p < pageCount; ++p) {
        Reader head(lines.next(), "P", 5);
        PreparedPage prepared;
        prepared.number = head.bounded(1, 1 << 24);
        prepared.width = head.real("page width", 1, kLargestPaper);
        prepared.height = head.real("page height", 1, kLargestPaper);
        const int bandCount = head.bounded(0, 1 << 24);
        const int itemCount = head.bounded(0, 1 << 24);
        for (int b = 0; b < bandCount; ++b) {
            Reader line(lines.next(), "B", 4);
            PlacedBand band;
            band.name = line.text();
            band.kind = static_cast<ReportBandKind>(line.bounded(0, 2));
            band.top = line.real("band position", -kFarthestItem, kFarthestItem);
            band.height = line.real("band height", 0, kFarthestItem);
            prepared.bands.push_back(std::move(band));
        }
        for (int i = 0; i < itemCount; ++i) {
            Reader line(lines.next(), "I", 15);
            PreparedItem item;
            // Text is 0 and Rectangle is 1. A further kind needs a higher limit here, or files
            // that contain it are refused.
            item.kind = static_cast<PreparedItem::Kind>(line.bounded(0, 1));
            item.name = line.text();
            item.x = line.real("item position", -kFarthestItem, kFarthestItem);
            item.y = line.real("item position", -kFarthestItem, kFarthestItem);
            item.width = line.real("item size", 0, kFarthestItem);
            item.height = line.real("item size", 0, kFarthestItem);
            item.anchor = line.real("item position", -kFarthestItem, kFarthestItem);
            item.alignment = static_cast<ReportAlignment>(line.bounded(0, 2));
            item.text = line.text();
            item.opaque = line.flag();
            item.backgroundColor = line.color();
            item.penColor = line.color();
            item.penWidth = line.real("pen width", 0, kWidestPen);
            item.filled = line.flag();
            item.brushColor = line.color();
            // The font line directly follows its item's line, so it has to be taken before the
            // next item is read.
            item.font = readFont(Reader(lines.next(), "F", 6));
            prepared.items.push_back(std::move(item));
        }
        report.pages.push_back(std::move(prepared));
    }
    // Built only for its check: count 0 demands a line that is just the tag, which proves that the
    // counts matched the lines. Whatever follows it is not read.
    Reader(lines.next(), "end", 0);
    return report;
}

void savePreparedReportFile(const PreparedReport& report, const std::string& path)
{
    // Binary mode keeps each line end a single "\n" on every platform. The loader strips nothing
    // else, so a carriage return before it would become part of the last field.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        savePreparedReport(report, out);
    // Closing flushes the buffered data, so the test comes after it and also catches a write that
    // fails only at that point. A file that could not be opened ends in the same exception.
    out.close();
    if (!out)
        throw Exception(formatMessage("Cannot write the file '%s'", {path}));
}

PreparedReport loadPreparedReportFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Exception(formatMessage("Cannot read the file '%s'", {path}));
    return loadPreparedReport(in);
}

} // namespace vek
