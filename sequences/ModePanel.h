// The panel a program mode shows while it runs, made and freed by the view
// side through a factory it installs. Without a factory the mode runs without
// a panel; the engine never looks up a control.
#pragma once

#include <functional>
#include <utility>

template <class View>
struct PanelFactory {
    std::function<View*()> create;
    std::function<void(View*)> release;
};

template <class View>
class ModePanel {
public:
    ModePanel() = default;
    ModePanel(const ModePanel&) = delete;
    ModePanel& operator=(const ModePanel&) = delete;
    ModePanel(ModePanel&& other) noexcept
        : view_(std::exchange(other.view_, nullptr)), factory_(std::move(other.factory_))
    {
    }
    ModePanel& operator=(ModePanel&& other) noexcept
    {
        if (this != &other) {
            Release();
            view_ = std::exchange(other.view_, nullptr);
            factory_ = std::move(other.factory_);
        }
        return *this;
    }
    ~ModePanel() = default;  // the view side frees what is left when it goes

    // A new factory first frees the panel the old one made.
    void SetFactory(PanelFactory<View> factory)
    {
        Release();
        factory_ = std::move(factory);
    }
    void Create()
    {
        Release();
        if (factory_.create)
            view_ = factory_.create();
    }
    void Release()
    {
        View* view = std::exchange(view_, nullptr);
        if (view && factory_.release)
            factory_.release(view);
    }
    View* view() const { return view_; }

private:
    View* view_ = nullptr;
    PanelFactory<View> factory_;
};
