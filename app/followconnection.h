#pragma once
// Says in a terminal window's caption when its link has lost its device:
// "<caption> - disconnected" while it waits, "<caption> - reconnected" for a
// few seconds once the device is back, then the caption alone. While the link
// waits for its device, the window's read timer rests: nothing can arrive.

class QTimer;
class TForm;
class TCom485;

// Follows link's connection in window's caption and readTimer from now on.
void FollowConnection(TForm& window, TCom485& link, QTimer& readTimer);
