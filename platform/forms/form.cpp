#include "platform/forms/form.h"

#include <QAbstractButton>
#include <QKeyEvent>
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
  std::erase(FormList(), this);
}

const std::vector<TForm*>& TForm::Forms() {
  return FormList();
}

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
    AlignDeferral deferral;
    resource();
  } catch (...) {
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
  if (std::exchange(destroyed_, true)) return;
  if (OnDestroy) Guarded([this] { OnDestroy(this); });
  DestroyComponents();
}

// The frame is known once the native window exists.
QSize TForm::FrameExtra() {
  winId();
  return frameGeometry().size() - geometry().size();
}

int TForm::Left() const {
  return frameGeometry().x();
}
int TForm::Top() const {
  return frameGeometry().y();
}
int TForm::Width() const {
  return frameGeometry().width();
}
int TForm::Height() const {
  return frameGeometry().height();
}

namespace {
// Qt's geometry arithmetic holds coordinates within this range only.
int Clamped(int v) {
  return std::clamp(v, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}
}  // namespace

void TForm::SetLeft(int left) {
  move(Clamped(left), Top());
}
void TForm::SetTop(int top) {
  move(Left(), Clamped(top));
}
void TForm::SetWidth(int width) {
  resize(Clamped(width) - FrameExtra().width(), height());
}
void TForm::SetHeight(int height) {
  resize(width(), Clamped(height) - FrameExtra().height());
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
  if (modal_ && result != mrNone) QDialog::done(result);
}

void TForm::BindModalResult(QAbstractButton* button, int result) {
  BindEvent(button, &QAbstractButton::clicked, [this, result] { SetModalResult(result); });
}

void TForm::done(int result) {
  if (modal_) modalResult_ = result;
  QDialog::done(result);
}

// The close box: hides the form; a modal one ends with mrCancel.
void TForm::reject() {
  done(mrCancel);
}

void TForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (cancelButton_ && cancelButton_->isVisible()) cancelButton_->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (OnShow) Guarded([this] { OnShow(this); });
}

void SetTabOrder(std::initializer_list<QWidget*> order) {
  QWidget* previous = nullptr;
  for (QWidget* control : order) {
    if (previous) QWidget::setTabOrder(previous, control);
    previous = control;
  }
}
