// Identity of a class whose objects the binding kit wraps.
#ifndef ENGINE_BINDING_BINDING_TYPE_INFO_H_
#define ENGINE_BINDING_BINDING_TYPE_INFO_H_

namespace engine {

// One constant per wrapped class; its address is the class's identity. It is
// stored in internal field 0 of every kit wrapper and keys the class's
// templates in the per-isolate data. Compared by address only, never read
// through a pointer taken from a script object.
struct BindingTypeInfo {
  // The class name used in error messages and as the template's class name;
  // never null.
  const char* type_name;
};

}  // namespace engine

#endif  // ENGINE_BINDING_BINDING_TYPE_INFO_H_
