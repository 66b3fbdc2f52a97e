// SPDX-License-Identifier: MIT
// A document that cannot be read, raised in Python as the exception of its reason: tarn.Error's
// subclass for the reason's code (tarn/__init__.py holds the classes, one per code of
// host/failure_reasons.h), carrying the code, the path and the tool's sentence.
#ifndef TARN_PYTHON_FAILURE_EXCEPTIONS_H
#define TARN_PYTHON_FAILURE_EXCEPTIONS_H

#include <stdexcept>
#include <string>

#include "host/failure_reasons.h"

namespace tarn::python {

// Thrown by the binding with the GIL held or not; turned into the Python exception when it
// reaches Python.
class DocumentFailure : public std::runtime_error {
public:
    DocumentFailure(std::string path, const host::Failure& failure)
        : std::runtime_error(host::failureText(failure)), path_(std::move(path)), code_(host::failureCode(failure)) {}
    const std::string& path() const { return path_; }
    const std::string& code() const { return code_; }

private:
    std::string path_;
    std::string code_;
};

// Registers the translation with pybind11; called once, when the module is loaded.
void registerFailureTranslation();

}  // namespace tarn::python

#endif
