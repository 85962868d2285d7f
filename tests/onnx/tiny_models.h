// Tiny ONNX models built in code for the engine's tests: one graph input, constants as
// initializers, nodes with their attributes.
#pragma once

#include <onnx/onnx_pb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::onnx::tiny {

// The opset decides which version of each operator's definition applies, so a test for older or
// newer behaviour passes its own number.
inline ::onnx::ModelProto model(int64_t opset = 13) {
  ::onnx::ModelProto m;
  m.set_ir_version(8);
  m.add_opset_import()->set_version(opset);
  m.mutable_graph()->set_name("tiny");
  return m;
}

// Dimensions of -1 are symbolic.
inline void input(::onnx::ModelProto& m, const std::string& name, const std::vector<int64_t>& dims,
                  int elem = ::onnx::TensorProto::FLOAT) {
  auto* in = m.mutable_graph()->add_input();
  in->set_name(name);
  auto* type = in->mutable_type()->mutable_tensor_type();
  type->set_elem_type(elem);
  for (int64_t d : dims) {
    auto* dim = type->mutable_shape()->add_dim();
    // Every negative size gets the same symbol W, so two open dimensions in one input count as
    // equal. With empty dims the loop never runs and the shape field stays unset.
    if (d < 0) dim->set_dim_param("W");
    else dim->set_dim_value(d);
  }
}

// The dims are not checked against the number of values, so the caller must keep them in step. The
// returned reference points into the model and lives no longer than it.
inline ::onnx::TensorProto& floats(::onnx::ModelProto& m, const std::string& name, const std::vector<int64_t>& dims,
                                   const std::vector<float>& values) {
  auto* t = m.mutable_graph()->add_initializer();
  t->set_name(name);
  t->set_data_type(::onnx::TensorProto::FLOAT);
  for (int64_t d : dims) t->add_dims(d);
  // Copies the floats byte for byte in the host's order; ONNX defines raw_data as little-endian.
  t->set_raw_data(std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float)));
  return *t;
}

// Makes a one-dimensional tensor whose length is the number of values, so an empty list gives the
// shape {0}. The values go into int64_data, unlike the raw bytes used for floats.
inline ::onnx::TensorProto& ints(::onnx::ModelProto& m, const std::string& name, const std::vector<int64_t>& values) {
  auto* t = m.mutable_graph()->add_initializer();
  t->set_name(name);
  t->set_data_type(::onnx::TensorProto::INT64);
  t->add_dims(int64_t(values.size()));
  for (int64_t v : values) t->add_int64_data(v);
  return *t;
}

inline ::onnx::NodeProto& node(::onnx::ModelProto& m, const std::string& op, const std::vector<std::string>& ins,
                               const std::string& out) {
  auto* n = m.mutable_graph()->add_node();
  n->set_op_type(op);
  // The node's name comes from its output, so output "y" gives "y_node" and distinct outputs give
  // distinct node names.
  n->set_name(out + "_node");
  for (const auto& i : ins) n->add_input(i);
  n->add_output(out);
  return *n;
}

// The list overload writes INTS even for a single value, while the overload below writes a scalar
// INT.
inline void attr(::onnx::NodeProto& n, const std::string& name, const std::vector<int64_t>& values) {
  auto* a = n.add_attribute();
  a->set_name(name);
  a->set_type(::onnx::AttributeProto::INTS);
  for (int64_t v : values) a->add_ints(v);
}

inline void attr(::onnx::NodeProto& n, const std::string& name, int64_t value) {
  auto* a = n.add_attribute();
  a->set_name(name);
  a->set_type(::onnx::AttributeProto::INT);
  a->set_i(value);
}

inline void attr_f(::onnx::NodeProto& n, const std::string& name, float value) {
  auto* a = n.add_attribute();
  a->set_name(name);
  a->set_type(::onnx::AttributeProto::FLOAT);
  a->set_f(value);
}

// Only the name is set; the output's type and shape are left undeclared.
inline void output(::onnx::ModelProto& m, const std::string& name) { m.mutable_graph()->add_output()->set_name(name); }

inline std::string bytes(const ::onnx::ModelProto& m) { return m.SerializeAsString(); }

}  // namespace tavrin::onnx::tiny
