// Writes where each widget of the deliveries screen lies, as CallProc opens it in a window of
// the size the screen is designed for: one line per named widget, "name x y width height",
// relative to the screen, in the form's order of creation. The Windows build's tests compare
// its Win32 face with these.
//   vek_form_geometry FILE      (QT_QPA_PLATFORM=offscreen works)

#include "screens/FormPrincipal.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vek_form_geometry FILE\n");
        return 2;
    }
    vek::TFormPrincipal form;
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.resize(800, 544);
    // CallProc's steps on the screen: the panel centred and shown, the grid's titles styled.
    form.Grupo1->move(form.width() / 2 - form.Grupo1->width() / 2, form.Grupo1->y());
    form.Grupo1->show();
    form.StyleGridTitles(*form.Grade1);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "vek_form_geometry: the screen was not shown\n");
        return 1;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "vek_form_geometry: cannot write %s\n", argv[1]);
        return 1;
    }
    QTextStream out(&file);
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        const QPoint place = widget->mapTo(&form, QPoint(0, 0));
        out << name << ' ' << place.x() << ' ' << place.y() << ' ' << widget->width() << ' '
            << widget->height() << '\n';
    }
    form.close();
    return 0;
}
