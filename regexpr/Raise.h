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

// Thrown by a search that ran to the end of the caller's buffer (an
// ExecInPlace subject whose end, its first NUL, was not looked for) when it
// needs the subject's own end: a NUL turned up before a candidate, or the
// search hands over to the lazy DFA, which reads on to the end. Caught by
// the public search calls, which find the end and search again; never seen
// by a caller.
struct TEndNeeded {};

class TRaise {
public:
    explicit TRaise(TRegExpr& owner) : Owner(&owner) {}
    [[noreturn]] void operator()(int code) const;

private:
    TRegExpr* Owner;
};

}  // namespace regexpr
