/*
 * Builds one set of menu actions that all the views share, and keeps the views, the byte store and
 * the check marks in step with one ViewSettings. A menu choice copies settings_, alters one field
 * and passes the copy to Change, which applies it and then writes it to the INI file. Baud rate
 * and timing changes go straight to Apply, so they alter the frame gap without storing anything.
 */
#include "views/viewmenu.h"

#include <QAction>
#include <QActionGroup>

#include "kinicomp/resolveininame.h"
#include "numerot/formnumerot.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/inifile.h"
#include "received/framegap.h"
#include "views/byteviews.h"

namespace {

TIniFile ProgramIni() {
  return TIniFile(ResolveIniName("", ".ini"));
}

// Each view gets separators of its own, owned by that view, while the actions between them are
// shared.
QAction* Separator(QObject* parent) {
  auto* separator = new QAction(parent);
  separator->setSeparator(true);
  return separator;
}

}  // namespace

ViewMenu::ViewMenu(const std::string& windowName, ReceivedBytes& bytes,
                   std::vector<ByteView*> views, QObject* parent)
    : QObject(parent),
      section_(ViewSettings::Section(windowName)),
      bytes_(bytes),
      views_(std::move(views)) {
  TIniFile ini = ProgramIni();
  settings_ = ViewSettings::Load(ini, section_);

  FramesAction = AddCheckable(tr("&Frames"), nullptr);
  TimestampsAction = AddCheckable(tr("&Timestamps"), nullptr);
  FrameGapAction = new QAction(tr("Frame &gap..."), this);
  auto* encodings = new QActionGroup(this);
  Latin1Action = AddCheckable(tr("&Latin-1"), encodings);
  Utf8Action = AddCheckable(tr("&UTF-8"), encodings);
  EchoAction = AddCheckable(tr("Show Own &Echo"), nullptr);
  for (ByteView* view : views_) {
    view->addAction(Separator(view));
    view->addActions({FramesAction, TimestampsAction, FrameGapAction});
    view->addAction(Separator(view));
    view->addActions({Latin1Action, Utf8Action});
    view->addAction(Separator(view));
    view->addAction(EchoAction);
  }

  // Qt emits triggered when the user activates an action but not on setChecked, so the setChecked
  // calls in Apply do not lead back into Change.
  BindEvent(FramesAction, &QAction::triggered, [this] {
    ViewSettings s = settings_;
    s.frames = FramesAction->isChecked();
    Change(s);
  });
  BindEvent(TimestampsAction, &QAction::triggered, [this] {
    ViewSettings s = settings_;
    s.timestamps = TimestampsAction->isChecked();
    Change(s);
  });
  BindEvent(FrameGapAction, &QAction::triggered, [this] { AskFrameGap(); });
  BindEvent(EchoAction, &QAction::triggered, [this] {
    ViewSettings s = settings_;
    s.echo = EchoAction->isChecked();
    Change(s);
  });
  BindEvent(encodings, &QActionGroup::triggered, [this] {
    ViewSettings s = settings_;
    s.encoding = Utf8Action->isChecked() ? TextEncoding::Utf8 : TextEncoding::Latin1;
    Change(s);
  });
  // Comes last because Apply uses every action made above; it brings the loaded settings into
  // effect without storing them again.
  Apply();
}

// A grouped action is owned by its group, which is exclusive by default, so checking one encoding
// unchecks the other.
QAction* ViewMenu::AddCheckable(const QString& text, QActionGroup* group) {
  auto* action = new QAction(text, group ? static_cast<QObject*>(group) : this);
  action->setCheckable(true);
  if (group) group->addAction(action);
  return action;
}

// Applying comes before storing, so if Store throws, the new settings are already in effect.
void ViewMenu::Change(const ViewSettings& settings) {
  settings_ = settings;
  Apply();
  TIniFile ini = ProgramIni();
  settings_.Store(ini, section_);
}

void ViewMenu::SetBaudRate(int baud) {
  if (baud == baud_) return;
  baud_ = baud;
  Apply();
}

void ViewMenu::SetTimingExact(bool exact) {
  if (exact == timingExact_) return;
  timingExact_ = exact;
  Apply();
}

void ViewMenu::Apply() {
  const auto gap = PortFrameGap(baud_, settings_.frameGapMs, timingExact_);
  bytes_.SetFrameGap(gap);
  bytes_.SetByteTime(ByteTimeFor(baud_));
  for (ByteView* view : views_)
    view->SetSettings(settings_);
  FramesAction->setChecked(settings_.frames);
  TimestampsAction->setChecked(settings_.timestamps);
  // Only the enabling depends on frames: the check mark stays, so timestamps show again once
  // frames are turned back on.
  TimestampsAction->setEnabled(settings_.frames);
  // The gap counts microseconds, so 1750 is shown as 1.75 ms.
  const double gapMs = double(gap.count()) / 1000;
  FrameGapAction->setText(
      settings_.frameGapMs > 0 ? tr("Frame &gap: %1 ms...").arg(gapMs)
      : timingExact_           ? tr("Frame &gap: automatic, %1 ms...").arg(gapMs)
                     : tr("Frame &gap: automatic for a network port, %1 ms...").arg(gapMs));
  Latin1Action->setChecked(settings_.encoding == TextEncoding::Latin1);
  Utf8Action->setChecked(settings_.encoding == TextEncoding::Utf8);
  EchoAction->setChecked(settings_.echo);
}

void ViewMenu::AskFrameGap() {
  double ms = settings_.frameGapMs;
  if (!AskNumber("Frame gap ms (0: automatic)", ms, 3, 0, kMaxUserFrameGapMs)) return;
  ViewSettings s = settings_;
  s.frameGapMs = ms;
  Change(s);
}

void ViewMenu::AddAction(QAction* action) {
  for (ByteView* view : views_) {
    // The flag is set only after the loop, so the first added action puts a separator in every
    // view and later ones follow without.
    if (!addedSeparator_) view->addAction(Separator(view));
    view->addAction(action);
  }
  addedSeparator_ = true;
}
