// The shell's answers to the hooks of the services (base/message_dialog.h: MessageHooks,
// base/exception_report.h: ExceptionReportHooks).
#pragma once

// Installs them. Every program that has the transport installs them before main (app/transport.cpp),
// so that messages and reports behave alike in the program and in its tests.
void InstallServiceHooks();
