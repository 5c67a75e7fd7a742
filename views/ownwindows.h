#pragma once
// The windows a terminal window opens of its own (the slave table, the counts
// per device) name its port in their titles and open beside it, not over it.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;
class TCom485;

// "Modbus Devices – port 3".
QString PortTitle(const QString& title, int port);
// Titles `window` with PortTitle of the link's port, now and whenever the link reopens.
void FollowPortInTitle(QWidget& window, const QString& title, const TCom485& link);

// Where a window of outer size `size` goes beside `terminal` (outer bounds)
// on `screen` (the part windows may take): at the terminal's right where it
// fits, else at its left, else on the side with more room, kept on the
// screen; its top level with the terminal's.
QPoint BesidePosition(const QRect& terminal, const QSize& size, const QRect& screen);
// Shows `window`, raised and active; the first time, beside `terminal`.
void ShowBeside(QWidget& window, const QWidget& terminal);
