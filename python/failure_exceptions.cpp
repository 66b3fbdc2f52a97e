// SPDX-License-Identifier: MIT
#include "python/failure_exceptions.h"

#include <pybind11/pybind11.h>

namespace tarn::python {

namespace py = pybind11;

void registerFailureTranslation() {
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const DocumentFailure& failure) {
            // The classes are the package's (tarn/__init__.py), found by code when one is raised:
            // the package is imported by then, since it is what imports this module.
            py::object error = py::module_::import("tarn").attr("_error_for")(
                failure.code(), py::str(failure.what()), py::bytes(failure.path()));
            PyErr_SetObject(error.get_type().ptr(), error.ptr());
        }
    });
}

}  // namespace tarn::python
