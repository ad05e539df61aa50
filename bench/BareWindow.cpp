// The baseline of the host's start: a bare Qt Widgets window of the deliveries screen's size,
// shown and left to the event loop, as a program that opens nothing else would start.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(808, 595);
    window.show();
    return QApplication::exec();
}
