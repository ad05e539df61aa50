#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace vek::test {

/// The text of a PDF file as `pdftotext -layout` lays it out; pages are separated by form
/// feeds. Empty when the tool fails.
inline QString pdfText(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                   QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// The value of one field of `pdfinfo` (Title, Pages, ...).
inline QString pdfInfo(const QString& path, const QString& field)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(field + u':'))
            return line.mid(field.size() + 1).trimmed();
    }
    return {};
}

} // namespace vek::test
