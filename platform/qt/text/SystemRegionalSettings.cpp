/*
 * Reads a Qt locale into the settings record of the core. The separators are looked up in Qt's
 * date and time patterns first, then replaced there by "/" and ":", and the result goes through
 * qtPatternToPlatform, so this order must stay. Text is converted to Windows-1252 on the way, and
 * a separator that does not come out as exactly one byte gives way to a default.
 */
#include "platform/qt/text/SystemRegionalSettings.h"

#include "platform/qt/text/QtText.h"

#include <QLocale>

namespace vek::qt {
namespace {

// The fallback serves an empty text and one of several characters, since the settings hold each
// separator in a single char.
char singleByte(const QString& text, char fallback)
{
    const std::string bytes = toCp1252(text);
    return bytes.size() == 1 ? bytes[0] : fallback;
}

// The first character of a pattern that is neither a specifier letter nor quoted.
char separatorOf(const QString& pattern, char fallback)
{
    // Blanks are passed over too: "d. MMMM yyyy" gives '.', while "d MMMM yyyy" has no separator
    // and gives the fallback.
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && !c.isLetter() && c != u' ') {
            return singleByte(QString(c), fallback);
        }
    }
    return fallback;
}

} // namespace

// Works on runs of one repeated character, so that a specifier's length is kept or capped as a
// whole: "h:mm:ss AP t" is read as h, :, mm, :, ss, blank, AP, blank, t and comes out as "h:nn:ss
// AMPM".
std::string qtPatternToPlatform(const QString& pattern)
{
    std::string out;
    const qsizetype size = pattern.size();
    for (qsizetype i = 0; i < size;) {
        const QChar c = pattern[i];
        qsizetype run = 1;
        while (i + run < size && pattern[i + run] == c)
            ++run;
        if (c == u'\'') {
            // Quoted text; '' is a quote character.
            qsizetype end = pattern.indexOf(u'\'', i + 1);
            // An unclosed quote runs to the end of the pattern; i then becomes size + 1, which
            // ends the loop.
            if (end < 0)
                end = size;
            out += '"';
            out += toCp1252(pattern.mid(i + 1, end - i - 1));
            out += '"';
            i = end + 1;
            continue;
        }
        if (c == u'H' || c == u'h') {
            out.append(static_cast<std::size_t>(std::min<qsizetype>(run, 2)), 'h');
        } else if (c == u'm') {
            // Minutes are written n, which keeps them apart from the M of months.
            out.append(static_cast<std::size_t>(std::min<qsizetype>(run, 2)), 'n');
        } else if (c == u'M') {
            out.append(static_cast<std::size_t>(std::min<qsizetype>(run, 4)), 'M');
        } else if (c == u'A' || c == u'a') {
            // A P that follows belongs to the same marker, so run grows by one to step over it;
            // otherwise it would be copied as text.
            out += "AMPM";
            if (i + 1 < size && (pattern[i + 1] == u'P' || pattern[i + 1] == u'p'))
                ++run;
        } else if (c == u't') {
            // Time zone: dropped with the blank before it.
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
        } else if (c == u'/') {
            out.append(static_cast<std::size_t>(run), '/');
        } else if (c == u':') {
            out.append(static_cast<std::size_t>(run), ':');
        } else {
            out += toCp1252(QString(run, c));
        }
        i += run;
    }
    return out;
}

RegionalSettings regionalSettingsOf(const QLocale& locale)
{
    RegionalSettings settings;
    settings.decimalSeparator = singleByte(locale.decimalPoint(), '.');
    settings.thousandSeparator = singleByte(locale.groupSeparator(), ',');
    // A no-break space, the group separator of some locales, becomes a plain blank.
    if (settings.thousandSeparator == '\xA0')
        settings.thousandSeparator = ' ';
    const QString datePattern = locale.dateFormat(QLocale::ShortFormat);
    const QString timePattern = locale.timeFormat(QLocale::LongFormat);
    settings.dateSeparator = separatorOf(datePattern, '/');
    settings.timeSeparator = separatorOf(timePattern, ':');
    // The separators are written by "/" and ":" in the platform's formats.
    QString date = datePattern;
    // "dd.MM.yy" leaves '.' in dateSeparator and becomes "dd/MM/yy" here, then "dd/MM/yyyy" below.
    date.replace(QChar::fromLatin1(settings.dateSeparator), u'/');
    QString time = timePattern;
    time.replace(QChar::fromLatin1(settings.timeSeparator), u':');
    settings.shortDateFormat = qtPatternToPlatform(date);
    // Years of two digits lose the century in reports; the platform shows four.
    if (settings.shortDateFormat.find("yyyy") == std::string::npos) {
        const std::size_t at = settings.shortDateFormat.find("yy");
        if (at != std::string::npos)
            settings.shortDateFormat.replace(at, 2, "yyyy");
    }
    settings.longTimeFormat = qtPatternToPlatform(time);
    settings.timeAMString = toCp1252(locale.amText());
    settings.timePMString = toCp1252(locale.pmText());
    // Qt counts months from 1, the arrays from 0.
    for (int month = 1; month <= 12; ++month) {
        settings.shortMonthNames[static_cast<std::size_t>(month - 1)] =
            toCp1252(locale.monthName(month, QLocale::ShortFormat));
        settings.longMonthNames[static_cast<std::size_t>(month - 1)] =
            toCp1252(locale.monthName(month, QLocale::LongFormat));
    }
    for (int day = 0; day < 7; ++day) {
        // Qt numbers days 1 (Monday) to 7 (Sunday); the settings hold Sunday first.
        const int qtDay = day == 0 ? 7 : day;
        settings.shortDayNames[static_cast<std::size_t>(day)] =
            toCp1252(locale.dayName(qtDay, QLocale::ShortFormat));
        settings.longDayNames[static_cast<std::size_t>(day)] =
            toCp1252(locale.dayName(qtDay, QLocale::LongFormat));
    }
    return settings;
}

RegionalSettings systemRegionalSettings()
{
    return regionalSettingsOf(QLocale::system());
}

} // namespace vek::qt
