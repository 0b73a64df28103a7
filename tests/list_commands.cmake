# Tests of this area are declared here.
