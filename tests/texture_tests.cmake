# tests for this area are added here
