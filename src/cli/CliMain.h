#pragma once
// The headless front end: varnholt-sitemap --cli [options] URL
bool IsCliInvocation(int argc, char** argv);
int RunCli(int argc, char** argv);
