#pragma once
// Enter presses the button that sends what the focused field holds: while
// `field` has the focus, `button` is its window's default button, and when
// the focus leaves it, `otherwise` is again.

class QLineEdit;
class QPushButton;

void MakeDefaultWhileFocused(QLineEdit& field, QPushButton& button, QPushButton& otherwise);
