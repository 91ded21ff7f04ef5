SELECT a::b, :x::y, :"a""b", :"" FROM R
-- end