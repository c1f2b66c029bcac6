// The engine's one error path. Every fault found inside the engine goes
// through TRaise: the owner's RaiseError hook is told of it (the default one
// throws ERegExpr to the caller); should an override return, TAbandoned
// unwinds to the public call that began the work (Compile or a search),
// which then ends as after any error. Internal to the engine.
#pragma once

class TRegExpr;

namespace regexpr {

// Thrown after the RaiseError hook returned; caught only by the engine's
// public calls, never seen by a caller.
struct TAbandoned {};

class TRaise {
public:
    explicit TRaise(TRegExpr& owner) : Owner(&owner) {}
    [[noreturn]] void operator()(int code) const;

private:
    TRegExpr* Owner;
};

}  // namespace regexpr
