#pragma once
// Says on a terminal window's status line when its link has lost its device:
// "disconnected" while it waits, "reconnected" for a few seconds once the
// device is back, then the port's own state. While the link waits, its port is
// closed, so nothing watches it.

class QObject;
class TCom485;
class StatusLine;

// Follows link's connection on status from now on; timers live in context.
void FollowConnection(TCom485& link, StatusLine& status, QObject& context);
