/*
 * Reads and writes an object's string properties by name through Qt's meta-object data. Both
 * functions first ask Reach for the property, then check its type before they touch the value.
 * Text is converted between QString and std::string on the way.
 */
#include "kinicomp/namedprop.h"

#include <QMetaProperty>
#include <optional>

#include "platform/forms/asciitext.h"
#include "platform/forms/latin1.h"

namespace {

// The property the name reaches: found ignoring case, named exactly so.
std::optional<QMetaProperty> Reach(const QObject* component, const std::string& name) {
  if (!component) return std::nullopt;
  for (const QMetaObject* mo = component->metaObject(); mo; mo = mo->superClass()) {
    // propertyOffset skips the inherited entries, so each class is searched by itself.
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
      const QMetaProperty p = mo->property(i);
      if (!SameText(p.name(), name)) continue;
      // A match in another letter case ends the search, even if an ancestor has the exact name.
      if (name != p.name()) return std::nullopt;
      return p;
    }
  }
  return std::nullopt;
}

bool IsString(const QMetaProperty& p) {
  return p.metaType() == QMetaType::fromType<QString>();
}

}  // namespace

std::string ReadNamedStrProp(const QObject* component, const std::string& name,
                             const std::string& defaultValue) {
  const auto p = Reach(component, name);
  if (!p) return defaultValue;
  return IsString(*p) ? FromQString(p->read(component).toString()) : std::string();
}

bool WriteNamedStrProp(QObject* component, const std::string& name, const std::string& text) {
  const auto p = Reach(component, name);
  if (!p) return false;
  if (IsString(*p)) p->write(component, ToQString(text));
  return true;
}
