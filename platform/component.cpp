/*
 * Keeps a tree of owners: a component enters its owner's list when constructed and leaves it when
 * destroyed, after destroying its own components.
 */
#include "platform/component.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    // An owned component must come from new, since the owner deletes whatever is still listed.
    if (owner_)
        owner_->owned_.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (owner_) {
        auto& siblings = owner_->owned_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::DestroyComponents()
{
    // Each owned component unlinks itself from owned_ in its destructor.
    while (!owned_.empty())
        delete owned_.back();
}

TComponent& Application()
{
    static TComponent application(nullptr);
    return application;
}
