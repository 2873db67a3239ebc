#pragma once
// The API client's unauthenticated callback: asks the root view for the session-expired
// prompt once the root view has registered how.

#include <functional>

// The root view registers its prompt request; an empty function clears it.
void setLoginPromptRequest(std::function<void()> request);
// Does nothing before the registration.
void onClientUnauthenticated();
