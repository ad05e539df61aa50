#pragma once

#include <string>
#include <vector>

namespace vek {

/// The base of the non-visual components: an optional owner that destroys what it owns, a
/// name, and the loading state during which a component definition sets properties. Setters
/// that would act at once only remember the value while loading; loaded() then applies it.
class TComponent
{
public:
    /// Registers with owner (may be null), which then destroys this component with itself.
    explicit TComponent(TComponent* owner);
    /// Destroys the owned components, last created first, and leaves the owner's list.
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* owner() const { return m_owner; }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::vector<TComponent*>& components() const { return m_components; }

    /// The class name of the platform ("TIBDatabase"), used in the platform's messages.
    virtual const char* className() const { return "TComponent"; }

    bool loading() const { return m_loading; }
    /// Starts applying a definition to this component and its owned components.
    void beginLoading();
    /// Ends it: clears the loading state and calls loaded() on each, owned ones first.
    void endLoading();

protected:
    /// Called once the definition has been applied; applies what setters remembered.
    virtual void loaded() {}

private:
    TComponent* m_owner;
    std::string m_name;
    std::vector<TComponent*> m_components;
    bool m_loading = false;
};

} // namespace vek
