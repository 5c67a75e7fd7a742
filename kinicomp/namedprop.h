#pragma once
// Named string properties: the Q_PROPERTYs of an object, looked up by name in
// its own class first, then in its ancestors, each in declaration order; the
// first whose name matches ignoring ASCII case is the one. It is reached only
// when the name matches exactly; only QString properties carry a text.

#include <QObject>
#include <string>

// The property's text; defaultValue when component is null or the name finds no
// property or one of another letter case; empty when the property is no string.
std::string ReadNamedStrProp(const QObject* component, const std::string& name,
                             const std::string& defaultValue);
// Writes text to the property; true when it was reached (also when it is no
// string and so nothing was written).
bool WriteNamedStrProp(QObject* component, const std::string& name, const std::string& text);
