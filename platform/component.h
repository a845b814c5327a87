#pragma once

#include <vector>

// Owner/owned base: a component destroys what it owns when it is destroyed itself.
class TComponent {
public:
    explicit TComponent(TComponent* owner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::vector<TComponent*>& Components() const { return owned_; }
    // Destroys every owned component, newest first.
    void DestroyComponents();

private:
    TComponent* owner_;
    std::vector<TComponent*> owned_;
};

// The application-wide owner. Its components are destroyed by DestroyComponents() at the end of
// main, or at the latest when the program exits.
TComponent& Application();
