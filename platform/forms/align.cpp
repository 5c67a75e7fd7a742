/*
 * Docks child widgets to the edges of their parent and keeps them docked. SetAlign stores the
 * alignment as a dynamic property on the control and has the parent's Aligner watch it; the
 * Aligner, an event filter, calls AlignControls on size, visibility and layout events.
 * AlignControls cuts a strip off the remaining rectangle for each edge control and gives the rest
 * to the client ones.
 */
#include "platform/forms/align.h"

#include <QEvent>
#include <algorithm>
#include <vector>

namespace {

constexpr const char* kAlignProperty = "_varvik_align";
// A count rather than a flag, so that deferrals may nest.
int deferrals = 0;

// Watches a parent and its aligned children and re-aligns on a change.
class Aligner : public QObject {
  Q_OBJECT

 public:
  explicit Aligner(QWidget* parent) : QObject(parent) { parent->installEventFilter(this); }

  static Aligner* Find(QWidget* parent) {
    // The Aligner is a Qt child of its parent widget, so it can be found again here and is freed
    // with that widget.
    return parent->findChild<Aligner*>(QString(), Qt::FindDirectChildrenOnly);
  }
  static Aligner* Of(QWidget* parent) {
    Aligner* a = Find(parent);
    return a ? a : new Aligner(parent);
  }

  void Watch(QWidget* child) { child->installEventFilter(this); }

  void Align() {
    // setGeometry sends resize events to the watched children, which lead back here; without this
    // check the alignment would re-enter itself.
    if (busy_) return;
    busy_ = true;
    AlignControls(static_cast<QWidget*>(parent()));
    busy_ = false;
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::LayoutRequest:
        Align();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  bool busy_ = false;
};

std::vector<QWidget*> Aligned(QWidget* parent, TAlign align) {
  std::vector<QWidget*> out;
  for (QWidget* c : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // isHidden stays false for a child that merely waits for its parent to be shown, so a form can
    // be lined up before it appears.
    if (!c->isWindow() && !c->isHidden() && AlignOf(c) == align) out.push_back(c);
  }
  return out;
}

// Children aligned so, in the order of key (stable: child order breaks ties).
template <class Key>
std::vector<QWidget*> Sorted(QWidget* parent, TAlign align, Key key) {
  auto list = Aligned(parent, align);
  std::stable_sort(list.begin(), list.end(),
                   [&](const QWidget* a, const QWidget* b) { return key(a) < key(b); });
  return list;
}

}  // namespace

TAlign AlignOf(const QWidget* control) {
  // A property never set converts to 0, which is alNone.
  return static_cast<TAlign>(control->property(kAlignProperty).toInt());
}

void SetAlign(QWidget* control, TAlign align) {
  control->setProperty(kAlignProperty, int(align));
  QWidget* parent = control->parentWidget();
  if (!parent || control->isWindow()) return;
  Aligner* aligner = Aligner::Of(parent);
  // Done even under a deferral, so that AlignTree finds the Aligner later.
  aligner->Watch(control);
  if (deferrals == 0) aligner->Align();
}

void AlignTree(QWidget* root) {
  // The root goes first, since its alignment settles the sizes within which its children align
  // their own.
  if (Aligner* a = Aligner::Find(root)) a->Align();
  for (QWidget* c : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!c->isWindow()) AlignTree(c);
  }
}

AlignDeferral::AlignDeferral() {
  ++deferrals;
}
AlignDeferral::~AlignDeferral() {
  --deferrals;
}

void AlignControls(QWidget* parent) {
  // Worked example: in 200 by 100 at (0, 0), a top control 20 high leaves y 20 to 99, a bottom one
  // 30 high leaves 20 to 69, a left one 40 wide and a right one 25 wide leave x 40 to 174, so a
  // client gets 135 by 50 at (40, 20).
  QRect r = parent->contentsRect();
  for (QWidget* c : Sorted(parent, alTop, [](const QWidget* w) { return w->y(); })) {
    c->setGeometry(r.left(), r.top(), r.width(), c->height());
    r.setTop(r.top() + c->height());
  }
  for (QWidget* c : Sorted(parent, alBottom, [](const QWidget* w) { return -w->y(); })) {
    // QRect's bottom is its last row, hence the + 1: bottom 99 and height 30 give y 70.
    c->setGeometry(r.left(), r.bottom() + 1 - c->height(), r.width(), c->height());
    r.setBottom(r.bottom() - c->height());
  }
  for (QWidget* c : Sorted(parent, alLeft, [](const QWidget* w) { return w->x(); })) {
    // Top and bottom controls higher than the parent together make the remaining height negative;
    // it is cut to zero.
    c->setGeometry(r.left(), r.top(), c->width(), std::max(0, r.height()));
    r.setLeft(r.left() + c->width());
  }
  for (QWidget* c : Sorted(parent, alRight, [](const QWidget* w) { return -w->x(); })) {
    c->setGeometry(r.right() + 1 - c->width(), r.top(), c->width(), std::max(0, r.height()));
    r.setRight(r.right() - c->width());
  }
  for (QWidget* c : Aligned(parent, alClient)) {
    c->setGeometry(r.left(), r.top(), std::max(0, r.width()), std::max(0, r.height()));
  }
}

#include "align.moc"
