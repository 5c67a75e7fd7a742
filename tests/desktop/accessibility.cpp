/*
 * Reads the accessible objects of a running program over D-Bus. Start launches a private
 * dbus-daemon and connects to the address it prints, and Environment passes that address to the
 * program under test. WaitForProgram asks the session bus for the accessibility bus and searches
 * its connections for the process. The root it returns is where Children and FindAll begin; these
 * and the property readers use the connection it opened, so it must have succeeded first. Failed
 * calls come back as empty values.
 */
#include "desktop/accessibility.h"

#include <signal.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

#include "desktop/xsession.h"

namespace {

constexpr int kStartMs = 30000;
constexpr int kEndMs = 5000;
const QString kAccessible = "org.a11y.atspi.Accessible";

QDBusMessage Call(const QDBusConnection& bus, const QString& service, const QString& path,
                  const QString& interface, const QString& method, const QVariantList& args = {}) {
  QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
  message.setArguments(args);
  return bus.call(message, QDBus::Block, 5000);
}

// The first argument of a reply; invalid for an error.
QVariant First(const QDBusMessage& reply) {
  // A timeout also arrives as an error message. The invalid QVariant converts to false, 0 or an
  // empty string, so callers chain conversions without a check.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first();
}

// A failed call reads as not owned, so EndOwner also stops waiting when the bus itself is gone.
bool Owned(const QDBusConnection& bus, const QString& name) {
  return First(Call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "NameHasOwner", {name}))
      .toBool();
}

// Ends the process that owns name on bus, and waits (bounded) until it is gone.
void EndOwner(const QDBusConnection& bus, const QString& name) {
  const QVariant pid = First(Call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID", {name}));
  // A name nobody owns gives an error reply and so no pid. Zero or a negative pid would make kill
  // signal whole process groups, and 1 is init.
  if (!pid.isValid() || pid.toLongLong() <= 1) return;
  ::kill(pid_t(pid.toLongLong()), SIGTERM);
  QDeadlineTimer deadline(kEndMs);
  while (Owned(bus, name) && !deadline.hasExpired())
    QThread::msleep(20);
}

}  // namespace

// The session bus started the launcher, and the accessibility bus the
// registry: each is ended before the bus that started it, so that bus reaps it.
AccessibilityBus::~AccessibilityBus() {
  if (accessibility_) {
    EndOwner(*accessibility_, "org.a11y.atspi.Registry");
    // Qt keeps the connection registered under its name; destroying the optional alone would leave
    // it there.
    QDBusConnection::disconnectFromBus(accessibility_->name());
  }
  if (session_) {
    EndOwner(*session_, "org.a11y.Bus");
    QDBusConnection::disconnectFromBus(session_->name());
  }
  if (daemon_) EndChild(*daemon_);
}

bool AccessibilityBus::Start(const QProcessEnvironment& environment) {
  // Only dbus-daemon is started here. A missing launcher would otherwise show up much later, as
  // WaitForProgram running out of time.
  for (const char* program : {"dbus-daemon", "/usr/libexec/at-spi-bus-launcher"}) {
    if (QStandardPaths::findExecutable(program).isEmpty()) {
      error_ = std::string(program) + " is not installed; scripts/setup installs it";
      return false;
    }
  }
  daemon_ = std::make_unique<QProcess>();
  // Without forking, the daemon stays the direct child of this QProcess, so its state and its end
  // can be followed. The address goes to standard output, where readLine picks it up.
  StartChild(*daemon_, "dbus-daemon", {"--session", "--nofork", "--print-address=1"}, environment);
  QDeadlineTimer deadline(kStartMs);
  // waitForReadyRead can return with part of a line, so the loop goes on until a whole line, the
  // daemon's exit or the deadline.
  while (!daemon_->canReadLine() && daemon_->state() != QProcess::NotRunning &&
         !deadline.hasExpired())
    daemon_->waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
  if (!daemon_->canReadLine()) {
    error_ = "dbus-daemon gave no address: " + daemon_->readAllStandardError().toStdString();
    return false;
  }
  sessionAddress_ = QString::fromUtf8(daemon_->readLine().trimmed());
  // connectToBus returns the existing connection for a name already in use; the address in the
  // name keeps the connections of two daemons apart.
  session_ = QDBusConnection::connectToBus(sessionAddress_, "test-session-" + sessionAddress_);
  if (!session_->isConnected()) {
    error_ = "cannot connect to " + sessionAddress_.toStdString();
    return false;
  }
  return true;
}

QProcessEnvironment AccessibilityBus::Environment(QProcessEnvironment environment) const {
  environment.insert("DBUS_SESSION_BUS_ADDRESS", sessionAddress_);
  environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  // An inherited address would lead the program to another accessibility bus than the one reached
  // through this session bus.
  environment.remove("AT_SPI_BUS_ADDRESS");
  return environment;
}

// The launcher starts the accessibility bus when it is first asked for its address.
bool AccessibilityBus::ConnectAccessibility() {
  if (accessibility_ && accessibility_->isConnected()) return true;
  const QString address =
      First(Call(*session_, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"))
          .toString();
  if (address.isEmpty()) return false;
  accessibility_ = QDBusConnection::connectToBus(address, "test-a11y-" + address);
  return accessibility_->isConnected();
}

// The deadline is tested after a full round, so even a timeout of 0 looks once.
std::optional<AccessibleObject> AccessibilityBus::WaitForProgram(long long pid, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  do {
    if (session_ && ConnectAccessibility()) {
      const QStringList names =
          First(Call(*accessibility_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                     "org.freedesktop.DBus", "ListNames"))
              .toStringList();
      for (const QString& name : names) {
        // Names starting with a colon are the connections themselves; well-known names are only
        // aliases of them.
        if (!name.startsWith(':')) continue;
        const QVariant owner =
            First(Call(*accessibility_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus", "GetConnectionUnixProcessID", {name}));
        const AccessibleObject root{name, "/org/a11y/atspi/accessible/root"};
        // A program can be on the bus before it shows anything, so a matching pid counts only once
        // its root has children.
        if (owner.isValid() && owner.toLongLong() == pid && !Children(root).empty()) return root;
      }
    }
    QThread::msleep(100);
  } while (!deadline.hasExpired());
  return std::nullopt;
}

std::vector<AccessibleObject> AccessibilityBus::Children(const AccessibleObject& object) const {
  std::vector<AccessibleObject> children;
  const QVariant list =
      First(Call(*accessibility_, object.service, object.path, kAccessible, "GetChildren"));
  if (!list.canConvert<QDBusArgument>()) return children;
  // The const matters: on a non-const QDBusArgument, beginStructure picks the overload that
  // writes. The array holds pairs of service and path, read in that order.
  const QDBusArgument argument = list.value<QDBusArgument>();
  argument.beginArray();
  while (!argument.atEnd()) {
    QString service;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    children.push_back({service, path.path()});
  }
  argument.endArray();
  return children;
}

namespace {

// Get wraps the value in a D-Bus variant, which has to be unpacked before the string conversion.
QString Property(const QDBusConnection& bus, const AccessibleObject& object, const char* name) {
  return First(Call(bus, object.service, object.path, "org.freedesktop.DBus.Properties", "Get",
                    {kAccessible, QString(name)}))
      .value<QDBusVariant>()
      .variant()
      .toString();
}

}  // namespace

QString AccessibilityBus::Name(const AccessibleObject& object) const {
  return Property(*accessibility_, object, "Name");
}

QString AccessibilityBus::Description(const AccessibleObject& object) const {
  return Property(*accessibility_, object, "Description");
}

QString AccessibilityBus::Role(const AccessibleObject& object) const {
  return First(Call(*accessibility_, object.service, object.path, kAccessible, "GetRoleName"))
      .toString();
}

QRect AccessibilityBus::Extents(const AccessibleObject& object) const {
  // The cast sends the argument as an unsigned D-Bus integer; a plain 0 would go out as a signed
  // one and change the call's signature.
  const QVariant reply = First(Call(*accessibility_, object.service, object.path,
                                    "org.a11y.atspi.Component", "GetExtents", {uint(0)}));
  if (!reply.canConvert<QDBusArgument>()) return {};
  const QDBusArgument argument = reply.value<QDBusArgument>();
  int x = 0, y = 0, width = 0, height = 0;
  argument.beginStructure();
  argument >> x >> y >> width >> height;
  argument.endStructure();
  return {x, y, width, height};
}

// The starting object itself is not tested. A match is still searched below: if A holds B and both
// match, the result is A, B. Each visited object costs a blocking GetChildren call.
std::vector<AccessibleObject> AccessibilityBus::FindAll(
    const AccessibleObject& from, const std::function<bool(const AccessibleObject&)>& match) const {
  std::vector<AccessibleObject> found;
  for (const AccessibleObject& child : Children(from)) {
    if (match(child)) found.push_back(child);
    const std::vector<AccessibleObject> below = FindAll(child, match);
    found.insert(found.end(), below.begin(), below.end());
  }
  return found;
}
