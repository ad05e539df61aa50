/*
 * Links components into an ownership tree and carries destruction and loading down through it.
 */
#include "platform/core/base/TComponent.h"

#include <algorithm>

namespace vek {

TComponent::TComponent(TComponent* owner) : m_owner(owner)
{
    if (m_owner)
        m_owner->m_components.push_back(this);
}

TComponent::~TComponent()
{
    while (!m_components.empty()) {
        TComponent* child = m_components.back();
        m_components.pop_back();
        // Already off the list, so the child's destructor need not search its owner.
        child->m_owner = nullptr;
        delete child;
    }
    if (m_owner) {
        auto& siblings = m_owner->m_components;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::beginLoading()
{
    m_loading = true;
    for (TComponent* child : m_components)
        child->beginLoading();
}

void TComponent::endLoading()
{
    for (TComponent* child : m_components)
        child->endLoading();
    if (m_loading) {
        // Cleared before loaded(), so setters called there no longer see the loading state; a
        // repeated endLoading() skips loaded().
        m_loading = false;
        loaded();
    }
}

} // namespace vek
