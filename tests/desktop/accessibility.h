#pragma once
// What a screen reader sees of a program on the test's X display: a private
// D-Bus session bus (the at-spi launcher it starts on demand brings up the
// accessibility bus) and the objects the program shows there, read with
// QtDBus: name, description (a widget's tooltip), role and screen bounds.

#include <QDBusConnection>
#include <QProcess>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AccessibleObject {
  QString service;  // the program's name on the accessibility bus
  QString path;
};

class AccessibilityBus {
 public:
  AccessibilityBus() = default;
  // Ends the session bus by process id; the launcher and its bus end with it.
  ~AccessibilityBus();
  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;

  // Starts the session bus for programs in environment (their display);
  // false with Error().
  bool Start(const QProcessEnvironment& environment);
  const std::string& Error() const { return error_; }
  // environment with this bus, and Qt told to show its objects on it.
  QProcessEnvironment Environment(QProcessEnvironment environment) const;

  // The root object of the program with process id pid, once it shows
  // (bounded); none if it does not.
  std::optional<AccessibleObject> WaitForProgram(long long pid, int timeoutMs = 30000);
  std::vector<AccessibleObject> Children(const AccessibleObject& object) const;
  QString Name(const AccessibleObject& object) const;
  QString Description(const AccessibleObject& object) const;
  QString Role(const AccessibleObject& object) const;
  // Bounds on the screen; empty when the object has none.
  QRect Extents(const AccessibleObject& object) const;
  // Depth first below from: the objects for which match is true.
  std::vector<AccessibleObject> FindAll(
      const AccessibleObject& from,
      const std::function<bool(const AccessibleObject&)>& match) const;

 private:
  bool ConnectAccessibility();

  std::unique_ptr<QProcess> daemon_;
  QString sessionAddress_;
  std::optional<QDBusConnection> session_;
  std::optional<QDBusConnection> accessibility_;
  std::string error_;
};
