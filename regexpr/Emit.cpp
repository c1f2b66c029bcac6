// Emission primitives. Every pattern is parsed twice: the sizing pass (EmitPos
// is the sink's address) only counts bytes into ProgramSize, the emitting pass
// writes the same bytes into a buffer of exactly that size. Each primitive must
// therefore count precisely what it writes.

#include "Compiler.h"
#include "Program.h"

#include <cstring>

using namespace regexpr;

std::uint8_t* TCompiler::EmitOp(std::uint8_t op) {
    std::uint8_t* const node = EmitPos;
    if (Sizing()) {
        ProgramSize += NodeHeadSize;
        return node;
    }
    node[0] = op;
    SetNodeNext(node, nullptr);
    EmitPos += NodeHeadSize;
    return node;
}

void TCompiler::EmitByte(std::uint8_t b) {
    if (Sizing()) {
        ProgramSize += 1;
        return;
    }
    *EmitPos++ = b;
}

void TCompiler::EmitInt32(std::int32_t value) {
    if (Sizing()) {
        ProgramSize += 4;
        return;
    }
    WriteInt32(EmitPos, value);
    EmitPos += 4;
}

// Puts a node of `size` bytes in front of the operand that runs from `operand`
// to EmitPos. Links are relative and nothing links into or out of the operand
// yet, so moving it needs no fixing.
void TCompiler::InsertOp(std::uint8_t op, std::uint8_t* operand, int size) {
    if (Sizing()) {
        ProgramSize += size;
        return;
    }
    std::memmove(operand + size, operand, std::size_t(EmitPos - operand));
    EmitPos += size;
    operand[0] = op;
    std::memset(operand + 1, 0, std::size_t(size - 1));
}

// Links the last node of the chain that `node` belongs to onward to `target`.
void TCompiler::LinkTail(std::uint8_t* node, std::uint8_t* target) {
    if (node == &SizingSink) return;
    std::uint8_t* last = node;
    while (std::uint8_t* next = NextNode(last)) last = next;
    SetNodeNext(last, target);
}

// Links the end of the alternative held by the OpBranch `node` to `target`.
void TCompiler::LinkBranchTail(std::uint8_t* node, std::uint8_t* target) {
    if (!node || node == &SizingSink || node[0] != OpBranch) return;
    LinkTail(NodeOperand(node), target);
}

std::uint8_t* TCompiler::NextNode(std::uint8_t* node) const {
    if (!node || node == &SizingSink) return nullptr;
    return NodeNext(node);
}

int TCompiler::SpanExcluding(const char* text, const char* list) {
    int count = 0;
    while (text[count] != '\0' && !std::strchr(list, text[count])) ++count;
    return count;
}
