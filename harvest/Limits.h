// The limits of a run that both front ends offer and the core keeps: how many
// pages, how many transfers at once, how long each may take.
#pragma once

namespace gleanwright {

// The most pages a run reads, "all" of them included.
inline constexpr int MaxPages = 10000;
// The most transfers under way at once (pages fetched ahead, images): more
// would only be rude to the server.
inline constexpr int MaxJobs = 8;

// A page (or an image) that has not arrived this long after its request fails,
// however fast or slow its bytes come; a front end may let the user choose up
// to the maximum.
inline constexpr int DefaultPageTimeoutSeconds = 120;
inline constexpr int MaxPageTimeoutSeconds = 86400;
inline constexpr int DefaultConnectTimeoutSeconds = 30;
// A transfer slower than 1 byte a second for this long counts as stalled.
inline constexpr int DefaultStallSeconds = 60;

}  // namespace gleanwright
