#include "MachineSettings.h"
#include "ProgramRoot.h"

#include <vector>

namespace {

constexpr Setting kTorchHeightChoices[] = {Setting::TorchHeightNone, Setting::TorchHeightAnalog,
                                           Setting::TorchHeightBrannow, Setting::TorchHeightBrannowPro};

bool IsTorchHeightChoice(Setting s)
{
    for (Setting c : kTorchHeightChoices)
        if (c == s)
            return true;
    return false;
}

int Index(Setting s) { return static_cast<int>(s); }
int Index(SettingAspect a) { return static_cast<int>(a); }

} // namespace

bool MachineSettings::Get(Setting s, SettingAspect aspect) const
{
    return m_states[Index(s)].value[Index(aspect)];
}

bool MachineSettings::Assigned(Setting s, SettingAspect aspect) const
{
    return m_states[Index(s)].assigned[Index(aspect)];
}

void MachineSettings::Store(Setting s, SettingAspect aspect, bool value)
{
    State& state = m_states[Index(s)];
    state.value[Index(aspect)] = value;
    state.assigned[Index(aspect)] = true;
    // A listener may subscribe or leave while it is told.
    std::vector<Listener> listeners;
    listeners.reserve(m_listeners.size());
    for (const auto& entry : m_listeners)
        listeners.push_back(entry.second);
    for (const Listener& listener : listeners)
        listener(s, aspect);
}

void MachineSettings::Set(Setting s, SettingAspect aspect, bool value)
{
    if (Index(s) < 0 || Index(s) >= Index(Setting::Count))
        return;
    // The torch-height choices are one choice: switching one on switches the
    // one that was on off first, as radio buttons do.
    if (aspect == SettingAspect::On && value && IsTorchHeightChoice(s))
        for (Setting other : kTorchHeightChoices)
            if (other != s && On(other))
                Store(other, SettingAspect::On, false);
    Store(s, aspect, value);
}

int MachineSettings::Subscribe(Listener listener)
{
    const int id = m_nextId++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void MachineSettings::Unsubscribe(int id) { m_listeners.erase(id); }

void MachineSettings::Reset()
{
    for (State& state : m_states)
        state = State();
    // Hidden from the start and counted as set, so that a window built later
    // hides it too.
    State& service = m_states[Index(Setting::SystemPage)];
    service.value[Index(SettingAspect::Shown)] = false;
    service.assigned[Index(SettingAspect::Shown)] = true;
}

MachineSettings& TheMachineSettings()
{
    return ProgramRoot::Current().Part<MachineSettings>();
}
