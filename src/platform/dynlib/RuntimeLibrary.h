#pragma once
#include <QString>
#include <QtGlobal>
#include <initializer_list>
#include <type_traits>

// Shared libraries loaded when first needed instead of linked, so that a run that never needs
// one maps neither it nor the libraries it brings.
namespace DynLib {

// A function pointer of the caller's and the name of the C function it is bound to.
class Symbol
{
public:
    template <class F>
        requires std::is_function_v<F>
    Symbol(F*& function, const char* name) : m_name(name), m_function(&function), m_assign(&assign<F>)
    {
    }

    const char* name() const { return m_name; }
    void bind(QFunctionPointer address) const { m_assign(m_function, address); }

private:
    template <class F>
    static void assign(void* function, QFunctionPointer address)
    {
        *static_cast<F**>(function) = reinterpret_cast<F*>(address);
    }

    const char* m_name;
    void* m_function;
    void (*m_assign)(void*, QFunctionPointer);
};

// Loads lib<name>.so.<major> (name may start with a folder) and binds every symbol, in their
// order. The library stays loaded for the rest of the process. False, with the loader's reason in
// failure, when the library cannot be loaded or lacks one of the symbols; a caller then uses none
// of them.
bool Load(const QString& name, int major, std::initializer_list<Symbol> symbols, QString& failure);

}  // namespace DynLib
