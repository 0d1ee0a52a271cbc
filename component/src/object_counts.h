// What DllCanUnloadNow looks at: the module's live objects and its factory locks, changed
// atomically since objects may come and go on several threads at once.
#pragma once

namespace kaldoven::com_module {

void ObjectCreated() noexcept;
void ObjectDestroyed() noexcept;
void Lock() noexcept;
void Unlock() noexcept;
bool Idle() noexcept;

}  // namespace kaldoven::com_module
