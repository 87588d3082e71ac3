#pragma once

namespace harlix {
class ProviderContainer;
}

namespace harlix::inspect {

// The end of a run over the app's providers: the connect list's sweep (a subscription added live
// ends its fetch in one, which nothing waits for) cancelled and waited for, the list's controller
// disposed if it was built, then the store's writes on their way landed. Without it the list's
// suspended steps would hold its controller past the program's end.
void endListsAndStore(ProviderContainer& container);

}  // namespace harlix::inspect
