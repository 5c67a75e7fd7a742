/*
 * Implements the ownership tree and the loading state of components. The constructor registers a
 * component with its owner, and between the owner's BeginReading and EndReading also marks it as
 * loading and lists it, until Loaded clears the mark. The destructor frees owned components before
 * it leaves the owner's lists.
 */
#include "platform/forms/component.h"

#include <algorithm>

#include "platform/forms/asciitext.h"

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (!owner_) return;
  owner_->components_.push_back(this);
  if (owner_->reading_) {
    loading_ = true;
    owner_->read_.push_back(this);
  }
}

TComponent::~TComponent() {
  DestroyComponents();
  if (!owner_) return;
  std::erase(owner_->components_, this);
  // A component freed during reading must not be handed out by EndReading.
  std::erase(owner_->read_, this);
}

void TComponent::SetName(const std::string& name) {
  name_ = name;
}

std::string TComponent::ClassName() const {
  return Object()->metaObject()->className();
}

void TComponent::Loaded() {
  loading_ = false;
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  for (TComponent* c : components_) {
    if (SameText(c->Name(), name)) return c;
  }
  return nullptr;
}

bool TComponent::CaptionShowsName(const std::string& caption) const {
  if (loading_ || caption != name_) return false;
  // While an owning control loads, a caption equal to the name may come from the resource, so it
  // does not follow.
  return !(owner_ && owner_->Loading() && owner_->Object()->isWidgetType());
}

void TComponent::DestroyComponents() {
  // A component may free others (its Qt children); each leaves the list itself.
  while (!components_.empty())
    delete components_.back();
}

void TComponent::BeginReading() {
  reading_ = true;
  read_.clear();
}

std::vector<TComponent*> TComponent::EndReading() {
  reading_ = false;
  return std::exchange(read_, {});
}
