/*
 * Builds the delivery form anew for each test and compares it with its design: geometry, captions,
 * colours, focus and tab rules, grid titles, data set fields and the behaviour of the payment
 * buttons. Some checks read properties, while others grab the widgets as images, because only the
 * pixels show whether a caption is cut off or a focus frame is drawn. The data-driven tests find
 * their widget by object name, so a renamed widget fails its row. Painting and focus need the form
 * on screen, which init() waits for.
 */
#include "screens/FormPrincipal.h"

#include "platform/qt/widgets/RadioButton.h"

#include "support/FormPrincipalLayout.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"
#include "platform/qt/text/QtText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using vek::TFormPrincipal;

namespace {

/// The columns, from the widget's left edge, in which it paints anything but its background
/// when it is given width pixels: the first and one past the last; {0, 0} when it paints
/// nothing. The widget gets its own size back afterwards.
std::pair<int, int> inkColumns(QWidget& widget, int width)
{
    // Paints the widget at the larger width and takes the far right pixel of each row as that
    // row's background. The background may differ from row to row but not along one. Ink in
    // columns 3 to 57 gives {3, 58}. The width has to leave the last column free of ink, or the
    // comparison has no true background.
    const QSize size = widget.size();
    widget.resize(width, size.height());
    const QImage image = widget.grab().toImage();
    // The image is already taken, so the real size can be put back before the columns are
    // examined.
    widget.resize(size);
    // The far right column of the widened widget is background.
    const int last = image.width() - 1;
    // -1 means that no ink has been found yet, as column 0 is a valid first column.
    int first = -1;
    int end = 0;
    for (int x = 0; x < last; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != image.pixel(last, y)) {
                if (first < 0)
                    first = x;
                end = x + 1;
                // One differing pixel is enough to count the column, so the rest of its rows are
                // skipped.
                break;
            }
        }
    }
    return first < 0 ? std::pair{0, 0} : std::pair{first, end};
}

} // namespace

class tst_FormPrincipal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void widgetLayout_data();
    void widgetLayout();
    void formSettings();
    void focusRules();
    void tabOrder();
    void groupKeepsFocusAndTabGivesFirstButton_data();
    void groupKeepsFocusAndTabGivesFirstButton();
    void gridTitlesBeforeAndAfterStyling();
    void listFieldsAndLookUpSettings();
    void longNameCutAndSameOrderTwice();
    void deleteOnEmptyList();
    void paymentCaptionsFitTheirButtons();
    void focusedPaymentButtonShowsAFrame_data();
    void focusedPaymentButtonShowsAFrame();
    void paymentChoiceCannotBeEmptied_data();
    void textsArePaintedWhole_data();
    void textsArePaintedWhole();
    void paymentChoiceCannotBeEmptied();

private:
    std::unique_ptr<TFormPrincipal> m_form;
};

void tst_FormPrincipal::init()
{
    m_form = std::make_unique<TFormPrincipal>();
    // The unique_ptr owns the form. If closing the form deleted it as well, it would be destroyed
    // twice.
    m_form->setAttribute(Qt::WA_DeleteOnClose, false);
    // Shown explicitly, since the children of a hidden panel are neither painted nor able to take
    // the focus.
    m_form->Grupo1->show();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void tst_FormPrincipal::cleanup()
{
    m_form.reset();
}

void tst_FormPrincipal::widgetLayout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bold");

    // Makes one row for each widget of the layout table and names the row after the widget, so a
    // failure says which one is off.
    for (const vek::test::FormWidgetLayout& widget : vek::test::formPrincipalLayout())
        QTest::newRow(widget.name) << QString::fromLatin1(widget.name) << widget.geometry
                                   << widget.text << widget.bold;
}

void tst_FormPrincipal::widgetLayout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, bold);

    auto* widget = m_form->findChild<QWidget*>(name);
    // Stops the row when no child has the name, before the null pointer reaches the layout check.
    QVERIFY(widget);
    vek::test::checkWidgetLayout(widget, geometry, text, bold);
}

void tst_FormPrincipal::formSettings()
{
    QCOMPARE(m_form->size(), QSize(800, 544));
    QCOMPARE(m_form->windowTitle(), QString::fromUtf8("Formulário Padrão"));
    QVERIFY(m_form->testAttribute(Qt::WA_DeleteOnClose) == false); // cleared by the fixture
    QCOMPARE(m_form->Grupo1->bevelInner(), vek::TPanel::bvLowered);
    QCOMPARE(m_form->Grupo1->bevelOuter(), vek::TPanel::bvRaised);
    for (vek::TDBText* text : {m_form->DBText1, m_form->DBText2, m_form->DBText3, m_form->DBText4,
                               m_form->DBText5}) {
        QCOMPARE(text->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        // The text lies directly on its parent, so the widget must not fill a background of its
        // own.
        QVERIFY(!text->autoFillBackground());
        QVERIFY(text->text().isEmpty()); // the look-up is closed
    }
    QCOMPARE(m_form->DBText1->dataField(), QStringLiteral("DATA"));
    QCOMPARE(m_form->DBText5->dataField(), QStringLiteral("CIDADE"));
    QCOMPARE(m_form->EPedido->colorOnNotFocus(), m_form->palette().color(QPalette::ToolTipBase));
    QCOMPARE(m_form->EPedido->colorOnFocus(), QColor(255, 255, 255));
    QCOMPARE(m_form->EPedido->editKeyByTab(), '\r');
    // No payment type is preselected; paymentChoiceCannotBeEmptied() starts from this state as
    // well.
    for (QAbstractButton* radio : m_form->G1->findChildren<QAbstractButton*>())
        QVERIFY(!radio->isChecked());
    // value(0) yields an invalid size when the icon has no pictures, so a missing icon fails the
    // comparison instead of reading past the end of the list.
    QCOMPARE(m_form->BtImprimir->icon().availableSizes().value(0), QSize(16, 16));
}

void tst_FormPrincipal::focusRules()
{
    // The casts bring the different widget classes to one pointer type, which the braced list
    // needs.
    for (QWidget* widget : {static_cast<QWidget*>(m_form->BtAdicionar), static_cast<QWidget*>(m_form->BtExcluir),
                            static_cast<QWidget*>(m_form->BtLimpar), static_cast<QWidget*>(m_form->BtImprimir),
                            static_cast<QWidget*>(m_form->Label1), static_cast<QWidget*>(m_form->DBText4),
                            static_cast<QWidget*>(m_form->GroupBox1), static_cast<QWidget*>(m_form->Grupo1)})
        QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
    // Only the Tab bit is tested: Tab must pass the group by, yet the group may still receive the
    // focus in other ways.
    QVERIFY(!(m_form->G1->focusPolicy() & Qt::TabFocus));

    // A click on a flat button leaves the focus where it was.
    m_form->activateWindow();
    m_form->EPedido->setFocus();
    QTRY_VERIFY(m_form->EPedido->hasFocus());
    QTest::mouseClick(m_form->BtAdicionar, Qt::LeftButton);
    QVERIFY(m_form->EPedido->hasFocus());
}

void tst_FormPrincipal::tabOrder()
{
    m_form->activateWindow();
    m_form->EPedido->setFocus();
    QTRY_VERIFY(m_form->EPedido->hasFocus());
    const QList<QWidget*> expected = {m_form->RDinheiro, m_form->RCheque, m_form->RDuplicata,
                                      m_form->RPromissoria, m_form->Grade1, m_form->EPedido};
    // Each Tab goes to the widget that has the focus at that moment, so the walk follows the real
    // chain. From EPedido it stops at each of the four payment buttons in turn and then reaches
    // the grid.
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
        if (next == m_form->Grade1)
            break; // Tab inside the grid moves between cells
    }
}

void tst_FormPrincipal::groupKeepsFocusAndTabGivesFirstButton_data()
{
    QTest::addColumn<QString>("checked");
    QTest::newRow("NoneChecked") << QString();
    QTest::newRow("ChequeChecked") << QStringLiteral("RCheque");
    QTest::newRow("PromissoriaChecked") << QStringLiteral("RPromissoria");
}

void tst_FormPrincipal::groupKeepsFocusAndTabGivesFirstButton()
{
    QFETCH(QString, checked);
    // An empty name stands for the case in which nothing is selected.
    if (!checked.isEmpty())
        m_form->findChild<QAbstractButton*>(checked)->setChecked(true);
    m_form->activateWindow();
    // The focus is set directly because Tab does not lead to the group.
    m_form->G1->setFocus();
    QTRY_VERIFY(m_form->G1->hasFocus());
    QTest::keyClick(m_form->G1, Qt::Key_Tab);
    // Tab goes to the first button whichever one is selected. With RCheque checked the answer is
    // still RDinheiro, not RCheque.
    QCOMPARE(QApplication::focusWidget(), m_form->RDinheiro);
}

void tst_FormPrincipal::gridTitlesBeforeAndAfterStyling()
{
    vek::TDBGrid& grid = *m_form->Grade1;
    const QStringList titles = {QStringLiteral("Pedido"), QString::fromUtf8("Código"),
                                QStringLiteral("Cliente"), QStringLiteral("Cidade"),
                                QStringLiteral("Valor"), QStringLiteral("Tipo")};
    QCOMPARE(grid.columnCount(), 6);
    for (int i = 0; i < grid.columnCount(); ++i) {
        QCOMPARE(grid.titleText(i), titles.at(i));
        QCOMPARE(grid.column(i).title.color, QColor(0, 0, 128));
    }
    // The titles start at 11 pixels and not bold, so the 13 pixels and bold checked below can only
    // come from StyleGridTitles().
    QCOMPARE(grid.titleFont().pixelSize(), 11);
    QVERIFY(!grid.titleFont().bold());

    // Works on the columns' own titles, so all six are checked again and not just one of them.
    m_form->StyleGridTitles(grid);
    for (int i = 0; i < grid.columnCount(); ++i) {
        const vek::TColumnTitle& title = grid.column(i).title;
        QCOMPARE(title.color, QColor(86, 125, 176));
        QCOMPARE(title.fontColor, QColor(255, 255, 255));
        QVERIFY(title.font.bold());
        QVERIFY(!title.font.italic() && !title.font.underline() && !title.font.strikeOut());
        QCOMPARE(title.font.pixelSize(), 13);
        QCOMPARE(title.font.family(), QStringLiteral("Arial"));
    }
    // What the user sees: the title row is painted steel blue, not navy.
    QHeaderView* header = grid.horizontalHeader();
    const QImage image = header->grab().toImage();
    // Takes a point 4 pixels before the right end of the third title and halfway down, to land on
    // background and not on the caption. A section that starts at 100 and is 80 wide is probed at
    // 176.
    const QPoint inside(header->sectionPosition(2) + header->sectionSize(2) - 4, image.height() / 2);
    QCOMPARE(QColor(image.pixel(inside)), QColor(86, 125, 176));
}

void tst_FormPrincipal::listFieldsAndLookUpSettings()
{
    vek::TClientDataSet& list = m_form->CS_Dados;
    // The list is open and has no records yet, the state deleteOnEmptyList() relies on.
    QVERIFY(list.active());
    QCOMPARE(list.recordCount(), 0);
    QCOMPARE(list.fieldCount(), 6);
    QCOMPARE(m_form->CS_DadosCliente->size(), 40);
    QCOMPARE(m_form->CS_DadosCidade->size(), 30);
    QCOMPARE(m_form->CS_DadosTipo->size(), 2);
    QCOMPARE(m_form->CS_DadosValor->displayFormat(), std::string("0.00"));
    QCOMPARE(m_form->Qry_PedidosTOTAL->displayFormat(), std::string("#,###,###,##0.00"));
    QCOMPARE(m_form->Qry_PedidosNOME_RAZAO->size(), 50);
    QCOMPARE(m_form->Qry_Pedidos.sql().count(), std::size_t{14});
    QCOMPARE(m_form->Qry_Pedidos.sql()[7], std::string());
    QCOMPARE(m_form->Qry_Pedidos.sql()[12], std::string("(pedidos_mestre.pedido = :xpedido)"));
    // The statement's text makes its one parameter; it ends at the closing parenthesis.
    QCOMPARE(m_form->Qry_Pedidos.params().count(), std::size_t{1});
    QCOMPARE(m_form->Qry_Pedidos.params()[0].name(), std::string("xpedido"));
    QVERIFY(m_form->Qry_Pedidos.readOnly());
    QVERIFY(!m_form->AIBVEK.loginPrompt());
    QCOMPARE(m_form->AIBVEK.defaultTransaction(), &m_form->Tr_Pedidos);
    QCOMPARE(m_form->AIBVEK.infoMultiTierProps()->webServer(), std::string("ivekwebserver.dll"));
    QCOMPARE(m_form->DS_Dados.dataSet(), &m_form->CS_Dados);
    // The cast brings the query's address to the type dataSet() returns, so that both sides of the
    // comparison match.
    QCOMPARE(m_form->DS_Pedidos.dataSet(), static_cast<vek::TClientDataSet*>(&m_form->Qry_Pedidos));
}

void tst_FormPrincipal::longNameCutAndSameOrderTwice()
{
    // Split because the a of "alves" is a hex digit and would be drawn into the escape for ç. In
    // this encoding each character is one byte, so the field size of 40 counts characters.
    const std::string name45 = "Distribuidora de Alimentos Gon\xE7" "alves e Filhos";
    QCOMPARE(name45.size(), std::size_t{45});
    // Both passes use order number 1001, and the list must accept it twice.
    for (int i = 0; i < 2; ++i) {
        m_form->CS_Dados.append();
        m_form->CS_DadosPedido->setAsInteger(1001);
        m_form->CS_DadosCliente->setAsString(name45);
        m_form->CS_DadosValor->setAsFloat(1500.5);
        m_form->CS_Dados.post();
    }
    QCOMPARE(m_form->CS_Dados.recordCount(), 2);
    // The field cuts the text silently instead of refusing it: of the 45 characters 40 remain,
    // ending in "Gonçalves e F".
    QCOMPARE(m_form->CS_DadosCliente->asString(), name45.substr(0, 40));
    // The grid shows both records.
    QCOMPARE(m_form->Grade1->model()->rowCount(), 2);
    // Row 1, column 2 is the client name of the second record. The grid holds Unicode, so the
    // expected bytes are converted before the comparison.
    QCOMPARE(m_form->Grade1->model()->index(1, 2).data().toString(),
             vek::qt::fromCp1252(name45.substr(0, 40)));
}

void tst_FormPrincipal::deleteOnEmptyList()
{
    try {
        m_form->CS_Dados.deleteRecord();
        // Reached only if the delete did not throw, and then the test must not pass.
        QFAIL("no failure");
    } catch (const vek::EDatabaseError& failure) {
        QCOMPARE(std::string(failure.className()), std::string("EDatabaseError"));
        QCOMPARE(vek::qt::fromCp1252(failure.what()),
                 QString::fromUtf8("CS_Dados: Não é possível realizar esta operação em um arquivo vazio"));
    }
}

// The test bodies below still belong to the run: the slots are declared in the class, and their
// definitions may stand anywhere in the file.
QTEST_MAIN(tst_FormPrincipal)
#include "tst_FormPrincipal.moc"

// Each caption shows whole within the designed width, and a checked button still draws its mark.
void tst_FormPrincipal::paymentCaptionsFitTheirButtons()
{
    for (QRadioButton* button : {m_form->RDinheiro, m_form->RCheque, m_form->RDuplicata,
                                 m_form->RPromissoria}) {
        // The style's contents rectangle is what remains for the caption beside the round mark.
        // Comparing the text with the full button width would overlook the mark.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect caption =
            button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
        QVERIFY2(caption.width() >= button->fontMetrics().horizontalAdvance(button->text()),
                 qPrintable(button->objectName()));
        // Taken before the button is selected. Nothing is selected at the start and each button
        // comes up once, so this image always shows the empty mark.
        const QImage unchecked = button->grab().toImage();
        button->setChecked(true);
        QVERIFY2(button->grab().toImage() != unchecked, qPrintable(button->objectName()));
    }
}

void tst_FormPrincipal::focusedPaymentButtonShowsAFrame_data()
{
    // One row for each payment button, so that a frame missing on one does not hide the result of
    // the others.
    QTest::addColumn<QString>("name");
    for (const char* name : {"RDinheiro", "RCheque", "RDuplicata", "RPromissoria"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The same selected button painted without and with the focus: the only pixels that differ lie
// on a dotted frame round its caption, and about every second pixel of that frame does.
void tst_FormPrincipal::focusedPaymentButtonShowsAFrame()
{
    QFETCH(QString, name);
    auto* button = m_form->findChild<vek::TRadioButton*>(name);
    QVERIFY(button);
    m_form->activateWindow();
    // Parks the focus on the edit, so the first image is sure to show the button without it.
    m_form->EPedido->setFocus();
    QTRY_VERIFY(m_form->EPedido->hasFocus());
    // Selected before both images, so the mark is the same in each and only the focus can make a
    // difference.
    button->setChecked(true);
    const QImage unfocused = button->grab().toImage();
    button->setFocus();
    QTRY_VERIFY(button->hasFocus());
    QVERIFY(button->isChecked());
    const QImage focused = button->grab().toImage();
    QCOMPARE(focused.size(), unfocused.size());

    const QRect frame = button->focusFrameRect();
    QVERIFY(frame.width() >= button->fontMetrics().horizontalAdvance(button->text()));
    // The pixel loop sees only what lies inside the image, so a frame reaching beyond it would be
    // counted in part.
    QVERIFY(QRect(QPoint(0, 0), focused.size()).contains(frame));
    int ring = 0;
    int changedOnRing = 0;
    int changedElsewhere = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            // right() and bottom() are the last pixels inside the rectangle, so the ring is one
            // pixel wide and lies within the frame. A frame of 60 by 13 has 2 * 60 + 2 * 11 = 142
            // ring pixels.
            const bool onRing = frame.contains(x, y) && (x == frame.left() || x == frame.right() ||
                                                         y == frame.top() || y == frame.bottom());
            const bool changed = focused.pixel(x, y) != unfocused.pixel(x, y);
            // A bool adds 1 or 0, so ring ends up as the number of frame pixels.
            ring += onRing;
            (onRing ? changedOnRing : changedElsewhere) += changed;
        }
    }
    // A single changed pixel off the ring fails, for instance a background or caption that changes
    // colour with the focus.
    QCOMPARE(changedElsewhere, 0);
    // Asks for at least two fifths of the ring in whole numbers, a little below the half that a
    // dotted line paints. Of 142 pixels, 57 pass because 285 >= 284, and 56 fail with 280.
    QVERIFY2(changedOnRing * 5 >= ring * 2,
             qPrintable(QStringLiteral("%1 of %2 frame pixels painted").arg(changedOnRing).arg(ring)));

    // The focus gone, the frame goes with it.
    m_form->EPedido->setFocus();
    QTRY_VERIFY(!button->hasFocus());
    button->setChecked(true);
    // The whole image is compared, so no trace of the frame may stay behind.
    QCOMPARE(button->grab().toImage(), unfocused);
}

void tst_FormPrincipal::paymentChoiceCannotBeEmptied_data()
{
    // Each button takes a turn as the first choice, on a new form with nothing selected.
    QTest::addColumn<QString>("name");
    for (const char* name : {"RDinheiro", "RCheque", "RDuplicata", "RPromissoria"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// A click or Space on the selected payment type keeps it selected, and selecting one clears
// the others: one type is always chosen once the user has chosen one.
void tst_FormPrincipal::paymentChoiceCannotBeEmptied()
{
    QFETCH(QString, name);
    const QList<QRadioButton*> buttons = {m_form->RDinheiro, m_form->RCheque, m_form->RDuplicata,
                                          m_form->RPromissoria};
    auto* button = m_form->findChild<QRadioButton*>(name);
    QVERIFY(button);
    // Lists the names of all selected buttons. Comparing with a list of one name proves both that
    // this button is selected and that the other three are not.
    const auto checkedOnes = [&] {
        QStringList names;
        for (QRadioButton* each : buttons) {
            if (each->isChecked())
                names.push_back(each->objectName());
        }
        return names;
    };
    QVERIFY(checkedOnes().isEmpty());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(checkedOnes(), QStringList{name});
    // The second click lands on a button already selected, where a plain check box would switch
    // off.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(checkedOnes(), QStringList{name});

    m_form->activateWindow();
    button->setFocus();
    QTRY_VERIFY(button->hasFocus());
    // Space acts like a click on the focused button, so the keyboard must not clear the choice
    // either.
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(checkedOnes(), QStringList{name});

    // Another type, by mouse, takes the choice over; Space on it keeps it.
    QRadioButton* other = buttons.at((buttons.indexOf(button) + 1) % buttons.size());
    // other is the next button in the list, and the remainder wraps at the end: for RPromissoria,
    // index 3, (3 + 1) % 4 gives 0, which is RDinheiro.
    QTest::mouseClick(other, Qt::LeftButton);
    QCOMPARE(checkedOnes(), QStringList{other->objectName()});
    QTest::keyClick(other, Qt::Key_Space);
    QCOMPARE(checkedOnes(), QStringList{other->objectName()});
}

void tst_FormPrincipal::textsArePaintedWhole_data()
{
    QTest::addColumn<QString>("name");
    for (const vek::test::FormWidgetLayout& widget : vek::test::formPrincipalLayout()) {
        // Widgets without a text get no row, because the test demands ink and would fail on them.
        if (!widget.text.isEmpty())
            QTest::newRow(widget.name) << QString::fromLatin1(widget.name);
    }
}

// What the user sees: every label, button and group box title shows its whole text within the
// widget, and the texts of the labels begin where they are laid out.
void tst_FormPrincipal::textsArePaintedWhole()
{
    QFETCH(QString, name);
    auto* widget = m_form->findChild<QWidget*>(name);
    QVERIFY(widget);
    const QFontMetrics metrics(widget->font());
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // Given room enough, the text paints into these columns; the label must hold them.
        const auto [first, end] = inkColumns(*label, 400);
        // A label that paints nothing comes back as {0, 0} and fails here, before its empty extent
        // could pass as fitting.
        QVERIFY(end > first);
        // end is one past the last painted column, so it may equal the width: ink up to column 59
        // fits a label of 60.
        QVERIFY2(end <= label->width(),
                 qPrintable(QStringLiteral("\"%1\" paints %2 pixels in a label of %3")
                                .arg(label->text())
                                .arg(end)
                                .arg(label->width())));
        QVERIFY(label->width() >= metrics.horizontalAdvance(label->text()));
        // The text begins at the left edge, with at most one blank column before it.
        QVERIFY(first <= 1);
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        const QRect caption =
            radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
        // right() is the last column inside the rectangle, so it has to stay below the width.
        QVERIFY(caption.right() < radio->width());
        QVERIFY(caption.width() >= metrics.horizontalAdvance(radio->text()));
    } else if (auto* button = qobject_cast<QToolButton*>(widget)) {
        // A centred caption (and picture): what it paints when wide must fit its real width.
        const auto [first, end] = inkColumns(*button, 400);
        QVERIFY(end > first);
        // A centred caption moves with the width, so only its extent counts and not its position.
        // Ink at {170, 230} in the widened button needs 60 pixels of the real one.
        QVERIFY2(end - first <= button->width(), qPrintable(button->text()));
        // The size hint also covers the margins the style wants around the caption, which the ink
        // alone does not show.
        QVERIFY(button->sizeHint().width() <= button->width());
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        // The style works out the title's place from this option alone, so the text and the parts
        // present have to be filled in by hand.
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                           QStyle::SC_GroupBoxLabel, group);
        QVERIFY(title.width() >= metrics.horizontalAdvance(group->title()));
        QVERIFY(title.right() < group->width());
    } else {
        // A new kind of widget with a text fails here until it gets a branch of its own, instead
        // of passing unchecked.
        QFAIL("a text of an unexpected kind of widget");
    }
}
