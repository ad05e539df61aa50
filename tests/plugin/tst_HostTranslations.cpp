// The demo host's Qt translations: Qt's own dialogs, as the module opens them for printing and
// saving, read in the user's language.

#include "host/QtTranslations.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

// Checks that Qt's own dialogs come up in Brazilian Portuguese once the default locale is set and
// vek::installQtTranslations has run. initTestCase does both steps before the test slots, and a
// failure there keeps them from running. Each slot then shows a real dialog and reads its texts.
class tst_HostTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileDialogButtonsArePortuguese();
    void printDialogIsPortuguese();
};

void tst_HostTranslations::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QVERIFY2(vek::installQtTranslations(), "Qt's translations for pt_BR (qt6-translations-l10n)");
}

void tst_HostTranslations::fileDialogButtonsArePortuguese()
{
    QFileDialog dialog(nullptr, QString(), QDir::tempPath());
    // A native dialog would have no QDialogButtonBox child for findChild to return, and its texts
    // would not come from Qt's translations.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QStringList texts;
    // Mnemonic ampersands are dropped, so that "&Salvar" and "Salvar" both count as a match.
    for (QAbstractButton* button : buttons->buttons())
        texts << button->text().remove(QLatin1Char('&'));
    QVERIFY2(texts.contains(QStringLiteral("Salvar")), qPrintable(texts.join(QLatin1Char(','))));
    QVERIFY2(texts.contains(QStringLiteral("Cancelar")), qPrintable(texts.join(QLatin1Char(','))));
}

void tst_HostTranslations::printDialogIsPortuguese()
{
    QPrinter printer;
    QPrintDialog dialog(&printer);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Imprimir"));
}

QTEST_MAIN(tst_HostTranslations)
#include "tst_HostTranslations.moc"
