// Writes the shape of the schema as text: every message and nested message with its fields
// (number, name, type, type name, label, packing, oneof, default), every enumeration with its
// values. Input: a descriptor set written by protoc (--include_imports); output: the text file. The
// schema tests compare the text with their golden copy, so any change to the schema shows.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

// The type as the descriptor's own enumeration names it ("TYPE_INT32" ...).
std::string FieldDescriptorProtoType(const FieldDescriptor& f) {
  return google::protobuf::FieldDescriptorProto::Type_Name(
      static_cast<google::protobuf::FieldDescriptorProto::Type>(f.type()));
}

void DescribeEnum(const EnumDescriptor& e, const std::string& indent, std::ostream& out) {
  out << indent << "enum " << e.full_name() << "\n";
  for (int i = 0; i < e.value_count(); ++i) {
    out << indent << "  value " << e.value(i)->number() << " " << e.value(i)->name() << "\n";
  }
}

void DescribeMessage(const Descriptor& m, const std::string& indent, std::ostream& out) {
  out << indent << "message " << m.full_name() << "\n";
  for (int i = 0; i < m.field_count(); ++i) {
    const FieldDescriptor& f = *m.field(i);
    out << indent << "  field " << f.number() << " " << f.name() << " "
        << FieldDescriptorProtoType(f) << " ";
    if (f.message_type()) {
      out << f.message_type()->full_name();
    } else if (f.enum_type()) {
      out << f.enum_type()->full_name();
    } else {
      out << "-";
    }
    out << " "
        << google::protobuf::FieldDescriptorProto::Label_Name(
               static_cast<google::protobuf::FieldDescriptorProto::Label>(f.label()))
        << (f.is_packed() ? " packed" : "") << (f.has_presence() ? " presence" : "");
    if (const auto* oneof = f.real_containing_oneof()) {
      out << " oneof=" << oneof->name();
    }
    // A proto2 default is part of what a reader gets for an absent field.
    google::protobuf::FieldDescriptorProto proto;
    f.CopyTo(&proto);
    if (proto.has_default_value()) {
      out << " default=" << proto.default_value();
    }
    out << "\n";
  }
  for (int i = 0; i < m.enum_type_count(); ++i) {
    DescribeEnum(*m.enum_type(i), indent + "  ", out);
  }
  for (int i = 0; i < m.nested_type_count(); ++i) {
    DescribeMessage(*m.nested_type(i), indent + "  ", out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: DescribeSchema <descriptor set> <text out>\n";
    return 2;
  }
  google::protobuf::FileDescriptorSet set;
  std::ifstream in(argv[1], std::ios::binary);
  if (!in || !set.ParseFromIstream(&in)) {
    std::cerr << "cannot read the descriptor set " << argv[1] << "\n";
    return 1;
  }
  google::protobuf::DescriptorPool pool;
  std::ostringstream text;
  for (const auto& proto : set.file()) {
    const FileDescriptor* file = pool.BuildFile(proto);
    if (!file) {
      std::cerr << "cannot build " << proto.name() << "\n";
      return 1;
    }
    text << "file " << file->name() << " " << (proto.syntax().empty() ? "proto2" : proto.syntax())
         << " package " << file->package() << "\n";
    for (int i = 0; i < file->enum_type_count(); ++i) {
      DescribeEnum(*file->enum_type(i), "  ", text);
    }
    for (int i = 0; i < file->message_type_count(); ++i) {
      DescribeMessage(*file->message_type(i), "  ", text);
    }
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text.str();
  return out.good() ? 0 : 1;
}
