// The floor of the start-up benchmark: a bare Qt Widgets program that shows
// two plain windows of the size of varvik's, coloured as its text view.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget first, second;
  for (QWidget* window : {&first, &second}) {
    window->resize(469, 379);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(0x80, 0xFF, 0xFF));
    window->setPalette(palette);
  }
  second.show();
  first.show();
  return application.exec();
}
