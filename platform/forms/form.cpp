/*
 * Builds, places, shows and tears down the program's windows, and keeps a list of the living ones.
 * The constructor lists the form, InitForm then names it, reads its resource and runs the Loaded
 * and OnCreate steps, and DestroyForm undoes this once. Positions are outer bounds, held in
 * pendingBounds_ until the first exposure makes the frame known. A modal run ends through
 * SetModalResult or done, and both leave the result in modalResult_.
 */
#include "platform/forms/form.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWindow>
#include <algorithm>

#include "platform/forms/align.h"
#include "platform/forms/asciitext.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/latin1.h"

namespace {
std::vector<TForm*>& FormList() {
  static std::vector<TForm*> forms;
  return forms;
}
}  // namespace

TForm::TForm(TComponent* owner) : TComponentOf<QDialog>(owner, TopLevel{}) {
  setWindowFlags(Qt::Window);
  FormList().push_back(this);
}

TForm::~TForm() {
  DestroyForm();
  // Removed only after DestroyForm, so OnDestroy still finds the form in Forms().
  std::erase(FormList(), this);
}

const std::vector<TForm*>& TForm::Forms() {
  return FormList();
}

// With Form1 and FORM1_1 in the list, "Form1" gives Form1_2. InitForm passes its own form as
// except, since the constructor has listed it already.
std::string TForm::UniqueName(const std::string& resourceName, const TForm* except) {
  auto taken = [except](const std::string& name) {
    return std::any_of(FormList().begin(), FormList().end(),
                       [&](const TForm* f) { return f != except && SameText(f->Name(), name); });
  };
  if (!taken(resourceName)) return resourceName;
  for (int n = 1;; ++n) {
    const std::string name = resourceName + "_" + std::to_string(n);
    if (!taken(name)) return name;
  }
}

void TForm::InitForm(const std::string& resourceName, const std::function<void()>& resource) {
  SetLoading(true);
  SetName(UniqueName(resourceName, this));
  BeginReading();
  try {
    // Its scope ends with the try block, so the deferral is over before AlignTree lays out the
    // finished tree.
    AlignDeferral deferral;
    resource();
  } catch (...) {
    // Both states are undone before the exception goes on to the caller of InitForm.
    EndReading();
    SetLoading(false);
    throw;
  }
  AlignTree(this);
  const std::vector<TComponent*> read = EndReading();
  Loaded();
  for (TComponent* c : read)
    Guarded([c] { c->Loaded(); });
  if (OnCreate) Guarded([this] { OnCreate(this); });
}

void TForm::DestroyForm() {
  // The flag is set before OnDestroy runs, so a nested call, or the later one from ~TForm, returns
  // at once.
  if (std::exchange(destroyed_, true)) return;
  if (OnDestroy) Guarded([this] { OnDestroy(this); });
  DestroyComponents();
}

QMargins TForm::FrameMargins() {
  // Asking for the id makes Qt create the native window; before that windowHandle() can be null.
  winId();
  return windowHandle() ? windowHandle()->frameMargins() : QMargins();
}

QRect TForm::Bounds() const {
  // Each setter rebuilds the whole rectangle from these bounds, so SetLeft followed by SetWidth
  // keeps the requested left even while the frame is unknown.
  return pendingBounds_ ? *pendingBounds_ : frameGeometry();
}

// Until the window is framed its bounds are what Qt made of the request.
void TForm::SetBounds(const QRect& outer) {
  const QMargins frame = FrameMargins();
  // setGeometry takes the area inside the frame: an outer width of 400 with side frames of 4 asks
  // for 392.
  setGeometry(outer.marginsRemoved(frame));
  if (!framed_) pendingBounds_ = geometry().marginsAdded(frame);
}

int TForm::Left() const {
  return Bounds().x();
}
int TForm::Top() const {
  return Bounds().y();
}
int TForm::Width() const {
  return Bounds().width();
}
int TForm::Height() const {
  return Bounds().height();
}

namespace {
// Qt's geometry arithmetic holds coordinates within this range only.
int Clamped(int v) {
  return std::clamp(v, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}
}  // namespace

void TForm::SetLeft(int left) {
  SetBounds({Clamped(left), Top(), Width(), Height()});
}
void TForm::SetTop(int top) {
  SetBounds({Left(), Clamped(top), Width(), Height()});
}
void TForm::SetWidth(int width) {
  SetBounds({Left(), Top(), Clamped(width), Height()});
}
void TForm::SetHeight(int height) {
  SetBounds({Left(), Top(), Width(), Clamped(height)});
}

std::string TForm::Caption() const {
  return FromQString(windowTitle());
}
void TForm::SetCaption(const std::string& caption) {
  setWindowTitle(ToQString(caption));
}

int TForm::ShowModal() {
  modalResult_ = mrNone;
  modal_ = true;
  exec();
  modal_ = false;
  return modalResult_;
}

void TForm::SetModalResult(int result) {
  modalResult_ = result;
  // Outside ShowModal the result is only stored, and mrNone never ends the loop.
  if (modal_ && result != mrNone) QDialog::done(result);
}

void TForm::BindModalResult(QAbstractButton* button, int result) {
  BindEvent(button, &QAbstractButton::clicked, [this, result] { SetModalResult(result); });
}

void TForm::done(int result) {
  // Catches endings that do not come through SetModalResult, such as QDialog's accept() or the
  // close box.
  if (modal_) modalResult_ = result;
  QDialog::done(result);
}

// The close box: hides the form; a modal one ends with mrCancel.
void TForm::reject() {
  // QDialog's own reject() would pass 0, which here is mrNone and means no result.
  done(mrCancel);
}

void TForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (cancelButton_ && cancelButton_->isVisible()) cancelButton_->click();
    // Returning without the base call keeps QDialog from rejecting the form on Escape.
    return;
  }
  QDialog::keyPressEvent(event);
}

void TForm::showEvent(QShowEvent* event) {
  // The form may be shown again before its first exposure; installing the same filter twice does
  // not make it run twice.
  if (!framed_ && windowHandle()) windowHandle()->installEventFilter(this);
  QDialog::showEvent(event);
  if (OnShow) Guarded([this] { OnShow(this); });
}

// The first exposure comes after the window manager has framed the window:
// the frame is known, and pending bounds are applied with it.
bool TForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() &&
      !framed_) {
    // Set before SetBounds, which would otherwise store the bounds as pending again.
    framed_ = true;
    windowHandle()->removeEventFilter(this);
    if (const std::optional<QRect> outer = std::exchange(pendingBounds_, std::nullopt))
      SetBounds(*outer);
  }
  return QDialog::eventFilter(watched, event);
}

void SetTabOrder(std::initializer_list<QWidget*> order) {
  QWidget* previous = nullptr;
  for (QWidget* control : order) {
    // Qt links pairs: {a, b, c} sets b after a, then c after b.
    if (previous) QWidget::setTabOrder(previous, control);
    previous = control;
  }
}
