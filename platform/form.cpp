/*
 * Keeps the list of living forms and runs a form's building and teardown. The constructor enters
 * the form in the list, InitForm names it, runs its resource function and announces the end of
 * loading, and DestroyForm fires OnDestroy before the components go. The size setters take outer
 * sizes and subtract the window frame, because Qt's resize counts the client area only.
 */
#include "platform/form.h"

#include <algorithm>

#include "platform/asciitext.h"
#include "platform/dialogs.h"
#include "platform/latin1.h"

namespace {
std::vector<TForm*>& FormList() {
  static std::vector<TForm*> forms;
  return forms;
}
}  // namespace

TForm::TForm(TComponent* owner) : TComponentOf<QWidget>(owner, TopLevel{}) {
  FormList().push_back(this);
}

TForm::~TForm() {
  DestroyForm();
  // Done after DestroyForm, so an OnDestroy handler run from here still finds the form in Forms().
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
  // With "Form1" and "form1_1" in the list, "Form1" becomes "Form1_2".
  for (int n = 1;; ++n) {
    const std::string name = resourceName + "_" + std::to_string(n);
    if (!taken(name)) return name;
  }
}

void TForm::InitForm(const std::string& resourceName, const std::function<void()>& resource) {
  SetLoading(true);
  // The constructor has already listed this form, so it is excepted from the search.
  SetName(UniqueName(resourceName, this));
  BeginReading();
  try {
    resource();
  } catch (...) {
    EndReading();
    SetLoading(false);
    throw;
  }
  const std::vector<TComponent*> read = EndReading();
  Loaded();
  for (TComponent* c : read)
    Guarded([c] { c->Loaded(); });
  if (OnCreate) Guarded([this] { OnCreate(this); });
}

void TForm::DestroyForm() {
  // The flag is set before the handler runs, so a nested call or the later one from the destructor
  // does nothing.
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

void TForm::SetLeft(int left) {
  move(left, Top());
}
void TForm::SetTop(int top) {
  move(Left(), top);
}
void TForm::SetWidth(int width) {
  // An outer width of 300 with 10 pixels of frame gives a client width of 290.
  resize(width - FrameExtra().width(), height());
}
void TForm::SetHeight(int height) {
  resize(width(), height - FrameExtra().height());
}

std::string TForm::Caption() const {
  return FromQString(windowTitle());
}
void TForm::SetCaption(const std::string& caption) {
  setWindowTitle(ToQString(caption));
}
