#pragma once
// Components: objects with a name, an owner, a class name, a design state and a
// loading state. A component class joins a Qt class and TComponent through
// TComponentOf<QtClass>: widgets are controls, QObjects are non-visual
// components. It declares Q_OBJECT so that its class name and its Q_PROPERTYs
// (the named string properties) come from its own meta-object.
//
// The owner frees its components when it is destroyed, the last created first;
// a component leaves its owner's list when it is destroyed by other means (by
// its Qt parent, or by code). So a component with an owner is made with new,
// or dies before its owner. A destructor that stores a value runs the store
// through Guarded (platform/dialogs.h): its error goes to the default error
// report and the destruction completes.
//
// Event properties are std::function members named On<Event> (TNotifyEvent and
// kin), called with the component's QObject as sender. Reading one gives the
// handler, writing one binds or unbinds it.

#include <QObject>
#include <QWidget>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

using TNotifyEvent = std::function<void(QObject* sender)>;

class TComponent {
 public:
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // The Qt object this component is.
  virtual QObject* Object() = 0;
  const QObject* Object() const { return const_cast<TComponent*>(this)->Object(); }

  const std::string& Name() const { return name_; }
  // Renames the component; descendants extend it (captions that follow the name).
  virtual void SetName(const std::string& name);
  TComponent* Owner() const { return owner_; }
  // The class name of the most derived class that declares Q_OBJECT.
  std::string ClassName() const;

  // Whether a form designer edits the component; nothing in the program sets it.
  bool Designing() const { return designing_; }
  void SetDesigning(bool designing) { designing_ = designing; }
  // Whether the component's properties are being read from its form's resource.
  bool Loading() const { return loading_; }
  // The end of loading: clears the loading state. Descendants call it first.
  virtual void Loaded();

  // The components this one owns, in the order of their creation.
  const std::vector<TComponent*>& Components() const { return components_; }
  // The owned component of that name (ASCII case ignored), or null.
  TComponent* FindComponent(const std::string& name) const;

 protected:
  // A component of owner (may be null). Created while owner reads its resource,
  // it starts in loading state and is told Loaded with the others.
  explicit TComponent(TComponent* owner);

  void SetLoading(bool loading) { loading_ = loading; }
  // Whether a control whose caption is caption shows its name there, so that
  // the caption follows a new name: the caption equals the name and neither
  // the control nor an owning control is loading.
  bool CaptionShowsName(const std::string& caption) const;
  // Frees every owned component, the last created first.
  void DestroyComponents();

  // Resource reading: components created with this owner meanwhile are listed.
  void BeginReading();
  // Ends reading; gives the components created meanwhile, in creation order.
  std::vector<TComponent*> EndReading();

 private:
  TComponent* owner_;
  std::string name_;
  bool designing_ = false;
  bool loading_ = false;
  bool reading_ = false;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> read_;
};

// A Qt class made a component. A widget goes on the given parent widget, or
// else on its owner when the owner is a widget; a non-visual object becomes a
// Qt child of its owner.
template <class QtClass>
class TComponentOf : public QtClass, public TComponent {
 public:
  explicit TComponentOf(TComponent* owner, QWidget* parent = nullptr)
      : QtClass(QtParent(owner, parent)), TComponent(owner) {}

  QObject* Object() override { return this; }
  void SetName(const std::string& name) override {
    TComponent::SetName(name);
    QObject::setObjectName(QString::fromLatin1(name.c_str()));
  }

 protected:
  // A top-level object: no Qt parent, whatever the owner.
  struct TopLevel {};
  TComponentOf(TComponent* owner, TopLevel) : QtClass(nullptr), TComponent(owner) {}

 private:
  static auto QtParent(TComponent* owner, QWidget* parent) {
    QObject* ownerObject = owner ? owner->Object() : nullptr;
    if constexpr (std::is_base_of_v<QWidget, QtClass>) {
      return parent ? parent : qobject_cast<QWidget*>(ownerObject);
    } else {
      return ownerObject;
    }
  }
};
