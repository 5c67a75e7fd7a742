#pragma once
// Control alignment: a control aligned to an edge of its parent keeps its
// thickness and takes the whole length of that edge; one aligned to the client
// fills what the others leave. The parent re-aligns its children whenever it
// or an aligned child changes size or is shown or hidden.

#include <QWidget>

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The control's alignment within its parent widget; alNone when never set.
TAlign AlignOf(const QWidget* control);
// Sets the alignment and aligns the parent's children at once, unless an
// AlignDeferral lives.
void SetAlign(QWidget* control, TAlign align);
// Places the parent's visible aligned children within its contents rectangle:
// alTop from the top in the order of their tops, alBottom from the bottom in
// the reverse order, then alLeft and alRight likewise, then alClient.
void AlignControls(QWidget* parent);
// Aligns the children of root and of every widget within it, parents first.
void AlignTree(QWidget* root);

// While one lives, SetAlign only records the alignment; a form holds one while
// it reads its resource, so that controls line up in the order of their tops
// as the resource gave them, and then calls AlignTree.
class AlignDeferral {
 public:
  AlignDeferral();
  ~AlignDeferral();
  AlignDeferral(const AlignDeferral&) = delete;
  AlignDeferral& operator=(const AlignDeferral&) = delete;
};
