// The expression tree the compiler builds: one node class per construct.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "expr/expr.h"
#include "frame/value.h"
#include "rdd/area.h"

namespace cnm::expr {

class Node {
 public:
  virtual ~Node() = default;
  // Evaluates on the current record of `area`; false on a failed read or
  // an operand of the wrong kind.
  virtual bool evaluate(Area& area, Value* out) const = 0;
  // The type of the node's values, known when compiling.
  virtual Type type() const = 0;
  // Appends the node's pieces of a raw key plan; false when the node cannot
  // be written from record bytes.
  virtual bool plan(std::vector<KeySegment>*) const { return false; }
};

using NodePtr = std::unique_ptr<Node>;

// A field of the area, by position.
class FieldNode : public Node {
 public:
  explicit FieldNode(uint16_t position, const FieldInfo& field) : position_(position), field_(field) {}
  bool evaluate(Area& area, Value* out) const override;
  Type type() const override;
  bool plan(std::vector<KeySegment>* out) const override;

 private:
  uint16_t position_;
  FieldInfo field_;
};

class LiteralNode : public Node {
 public:
  explicit LiteralNode(Value value) : value_(std::move(value)) {}
  bool evaluate(Area&, Value* out) const override {
    *out = value_;
    return true;
  }
  Type type() const override { return value_.type(); }
  bool plan(std::vector<KeySegment>* out) const override;
  const Value& value() const { return value_; }

 private:
  Value value_;
};

class RecnoNode : public Node {
 public:
  bool evaluate(Area& area, Value* out) const override;
  Type type() const override { return Type::kNumber; }
};

// Character "+".
class PlusNode : public Node {
 public:
  PlusNode(NodePtr left, NodePtr right) : left_(std::move(left)), right_(std::move(right)) {}
  bool evaluate(Area& area, Value* out) const override;
  Type type() const override { return Type::kCharacter; }
  bool plan(std::vector<KeySegment>* out) const override;

 private:
  NodePtr left_;
  NodePtr right_;
};

// STR(number [, width [, decimals]]).
class StrNode : public Node {
 public:
  StrNode(NodePtr number, NodePtr width, NodePtr decimals)
      : number_(std::move(number)), width_(std::move(width)), decimals_(std::move(decimals)) {}
  bool evaluate(Area& area, Value* out) const override;
  Type type() const override { return Type::kCharacter; }
  bool plan(std::vector<KeySegment>* out) const override;

 private:
  NodePtr number_;
  NodePtr width_;     // may be null
  NodePtr decimals_;  // may be null
};

}  // namespace cnm::expr
